/*
 * Checks that settings serialize compactly, defaults included, with the keys and key order of the
 * settings file.
 */
#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "json/json.hpp"

namespace tess::config {
namespace {

// The page receives the settings in the keys and order of config.json, compact.
TEST(SettingsPage, KeysInFileOrder) {
  // Defaults: automatic memory, 4096 MB, no per-mode entries, no mode order, and every toggle on.
  EXPECT_EQ(json::write_compact(Settings{}),
            R"({"memoryAuto":true,"maxMemoryMb":4096,"perMode":{},"modeOrder":[],"launchAtLogin":true,)"
            R"("closeToTray":true,"discordPresence":true})");

  Settings settings;
  settings.memory_auto = false;
  settings.max_memory_mb = 8192;
  settings.per_mode["zeta"] = ModeSettings{.max_memory_mb = 2048};
  // A per-mode entry with no limit is still written, with its limit as null; per-mode keys come
  // out sorted, not in insertion or mode order.
  settings.per_mode["alpha"] = ModeSettings{.max_memory_mb = {}};
  settings.mode_order = {"zeta", "alpha"};
  settings.close_to_tray = false;
  EXPECT_EQ(json::write_compact(settings),
            R"({"memoryAuto":false,"maxMemoryMb":8192,"perMode":{"alpha":{"maxMemoryMb":null},)"
            R"("zeta":{"maxMemoryMb":2048}},"modeOrder":["zeta","alpha"],"launchAtLogin":true,)"
            R"("closeToTray":false,"discordPresence":true})");
}

}  // namespace
}  // namespace tess::config
