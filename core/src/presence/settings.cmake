# Build settings of the Discord presence. The application id names the launcher to Discord (it is public,
# but belongs to the network, so it is not written into the code); a build without one shows no presence.
set(TESS_DISCORD_APP_ID "" CACHE STRING "Discord application id of the launcher (decimal digits; empty: no presence)")
if(NOT TESS_DISCORD_APP_ID STREQUAL "" AND NOT TESS_DISCORD_APP_ID MATCHES "^[0-9]+$")
  message(FATAL_ERROR "TESS_DISCORD_APP_ID must be decimal digits, not '${TESS_DISCORD_APP_ID}'")
endif()
set(TESS_LAUNCHER_DOWNLOAD_URL "${TESS_WEB_ROOT_URL}" CACHE STRING "download site of the launcher, linked from the presence")

# Only the files that read them, so changing a setting rebuilds nothing else.
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/presence/activity.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/presence/task.cpp
  APPEND PROPERTY COMPILE_DEFINITIONS
  TESS_DISCORD_APP_ID="${TESS_DISCORD_APP_ID}"
  TESS_LAUNCHER_DOWNLOAD_URL="${TESS_LAUNCHER_DOWNLOAD_URL}")
