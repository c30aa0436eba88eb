/*
 * Thin wrappers over the platform's graphics-preference calls, plus the locale change that keeps a
 * data path containing non-ASCII bytes readable by Java.
 */
#include "launch/environment.hpp"

#include <algorithm>

#include "platform/process.hpp"

namespace tess::launch {

void set_gpu_preference(const std::filesystem::path& java) { platform::prefer_high_performance_gpu(java); }

void remove_gpu_preferences(const std::filesystem::path& folder) { platform::forget_gpu_preferences(folder); }

LaunchCommand use_ascii_data_root(LaunchCommand command, const std::filesystem::path& data_dir,
                                  const platform::EnvLookup& env) {
  const std::string& text = data_dir.native();
  // Any byte at or above 0x80 makes the path non-ASCII. For example, a folder name with an
  // accented letter fails this test.
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || platform::locale_is_utf8(env)) return command;
  command.env_overrides.push_back({"LC_ALL", "C.UTF-8"});
  return command;
}

}  // namespace tess::launch
