#pragma once
// The platform the launcher runs as: the names that version rules and Java runtime manifests use for it,
// where a Java runtime keeps its executable and how a classpath is joined. It is a value held by the
// launcher state, so rules can also be checked against another platform's values.

#include <filesystem>
#include <string>

namespace tess::platform {

struct Platform {
  std::string os_name;                   // "windows", "osx" or "linux"
  std::string arch;                      // "x86_64"
  std::string java_platform_key;         // key of the Java runtime index, "linux" here
  std::filesystem::path java_executable; // inside a Java runtime folder
  char classpath_separator = ':';
};

// The platform this build runs on.
Platform host_platform();

}  // namespace tess::platform
