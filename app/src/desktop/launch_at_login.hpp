#pragma once
// Starting the launcher when the user logs in: an XDG autostart entry that runs this executable with
// "--minimized", and the routine that brings the entry in line with the player's setting.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace tess::desktop {

class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  virtual std::expected<bool, std::string> is_enabled() = 0;
  virtual std::expected<void, std::string> enable() = 0;
  virtual std::expected<void, std::string> disable() = 0;
};

// $XDG_CONFIG_HOME (or ~/.config)/autostart/com.tessaly.launcher.desktop.
std::expected<std::filesystem::path, std::string> autostart_entry_path();

// The desktop entry that starts `executable` with "--minimized", quoted by the desktop-entry rules.
std::string autostart_entry_text(const std::filesystem::path& executable);

class AutostartEntry final : public LaunchAtLogin {
 public:
  AutostartEntry(std::filesystem::path entry, std::filesystem::path executable)
      : entry_(std::move(entry)), executable_(std::move(executable)) {}

  // Enabled when the entry exists and starts this executable.
  std::expected<bool, std::string> is_enabled() override;
  std::expected<void, std::string> enable() override;
  std::expected<void, std::string> disable() override;

 private:
  std::filesystem::path entry_;
  std::filesystem::path executable_;
};

// The autostart entry of `executable` (this program's file); without a configuration folder to hold it, an entry whose every
// query and change fails with the reason.
std::unique_ptr<LaunchAtLogin> program_autostart(const std::filesystem::path& executable);

// Enables or disables the entry when it differs from `wanted`; a failure is logged, never returned.
void sync_launch_at_login(LaunchAtLogin& entry, bool wanted);

}  // namespace tess::desktop
