/*
 * Keeps an XDG autostart entry for the program. The entry's path comes from XDG_CONFIG_HOME or
 * HOME, and its text names the executable, quoted for an Exec line. AutostartEntry reads that
 * file, writes it atomically or removes it. program_autostart returns an entry that fails every
 * call with the reason when no configuration folder can be found. sync_launch_at_login queries
 * first and writes or removes only when the state differs from the wanted one.
 */
#include "desktop/launch_at_login.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "fs/write_atomic.hpp"
#include "log/log.hpp"

namespace tess::desktop {

namespace {

// One argument of an Exec line: always quoted; inside the quotes '"', '`', '$' and '\' are escaped, and
// the value's own backslashes and '%' are escaped again for the desktop file.
std::string exec_argument(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The second pass runs over the already quoted text, so the backslashes added above are doubled
  // too. For a"b\c, the first pass gives "a\"b\\c" and this one gives "a\\"b\\\\c"; a % becomes
  // %%.
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out;
}

std::string os_text(const std::string& what) { return what + ": " + std::strerror(errno); }

class UnavailableEntry final : public LaunchAtLogin {
 public:
  explicit UnavailableEntry(std::string reason) : reason_(std::move(reason)) {}
  std::expected<bool, std::string> is_enabled() override { return std::unexpected(reason_); }
  std::expected<void, std::string> enable() override { return std::unexpected(reason_); }
  std::expected<void, std::string> disable() override { return std::unexpected(reason_); }

 private:
  std::string reason_;
};

}  // namespace

std::expected<std::filesystem::path, std::string> autostart_entry_path() {
  std::filesystem::path config;
  // Only absolute values count: an empty or relative XDG_CONFIG_HOME falls through to HOME, and a
  // relative HOME leads to the error.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    config = std::filesystem::path(home) / ".config";
  } else {
    return std::unexpected("no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)");
  }
  return config / "autostart" / "com.tessaly.launcher.desktop";
}

std::string autostart_entry_text(const std::filesystem::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tessaly\n"
         "Exec=" +
         exec_argument(executable.string()) +
         " --minimized\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::expected<bool, std::string> AutostartEntry::is_enabled() {
  std::ifstream in(entry_);
  // A missing or unreadable file reads as disabled, not as an error.
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  // Compared byte for byte with the text that enable writes. An entry for another executable path,
  // or one edited by hand, reads as disabled, and the next sync rewrites it.
  return text.str() == autostart_entry_text(executable_);
}

std::expected<void, std::string> AutostartEntry::enable() {
  if (auto written = fs::write_atomic(entry_, autostart_entry_text(executable_)); !written) {
    return std::unexpected(core_error_display(written.error()));
  }
  return {};
}

std::expected<void, std::string> AutostartEntry::disable() {
  // A file that is already gone counts as disabled; any other unlink failure reports errno's text
  // with the path.
  if (unlink(entry_.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_text("cannot remove " + entry_.string()));
  return {};
}

std::unique_ptr<LaunchAtLogin> program_autostart(const std::filesystem::path& executable) {
  auto entry = autostart_entry_path();
  if (!entry) return std::make_unique<UnavailableEntry>(entry.error());
  return std::make_unique<AutostartEntry>(*entry, executable);
}

void sync_launch_at_login(LaunchAtLogin& entry, bool wanted) {
  // A failed query counts as differing, so the wanted state is written anyway.
  if (auto enabled = entry.is_enabled(); enabled && *enabled == wanted) return;
  auto done = wanted ? entry.enable() : entry.disable();
  if (!done) {
    log::warn("tess_launcher_lib::desktop", log::formatted("cannot set launch at login to {}: {}",
                                                           wanted ? "true" : "false", done.error()));
  }
}

}  // namespace tess::desktop
