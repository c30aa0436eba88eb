#pragma once
// The one-line reason shown when the game ends badly, taken from the last lines of its error output: the
// last "Caused by:" of a Java stack trace, else the first line that looks like an error, shortened to the
// exception's simple name and message; without either, a French text with the exit code.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tess::launch {

// `lines` oldest first, valid UTF-8. At most 300 characters.
std::string crash_summary(const std::vector<std::string>& lines, std::optional<std::int32_t> exit_code);

// What the shell reports with "game_crashed" when a game's exit arrives: the crash summary, or none when
// the end was no crash (the user stopped the game, it exited with 0, or a game taken over from an earlier
// launcher run ended without a code).
std::optional<std::string> exit_crash_summary(const std::vector<std::string>& error_tail,
                                              std::optional<std::int32_t> exit_code, bool stopped_by_user,
                                              bool taken_over);

}  // namespace tess::launch
