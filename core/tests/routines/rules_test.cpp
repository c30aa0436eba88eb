/*
 * Checks rules_allow, which takes a rule list, a platform and the launch features and answers
 * whether the launch is allowed. Small builders make bare allow or disallow rules and add an os
 * condition or a feature map to them. One table varies the platform with no features; the other
 * varies the features on one platform.
 */
#include "routines/rules.hpp"

#include <gtest/gtest.h>

namespace tess::routines {
namespace {

using install::OsRule;
using install::Rule;
using install::RuleAction;

// Bare rules with no os or feature condition, so they match every platform and feature set.
Rule allow() { return Rule{RuleAction::Allow, std::nullopt, std::nullopt}; }
Rule disallow() { return Rule{RuleAction::Disallow, std::nullopt, std::nullopt}; }
// Each of name, arch and version that is left empty puts no limit on that part.
Rule with_os(Rule r, std::optional<std::string> name, std::optional<std::string> arch = std::nullopt,
             std::optional<std::string> version = std::nullopt) {
  r.os = OsRule{std::move(name), std::move(arch), std::move(version)};
  return r;
}
Rule with_features(Rule r, json::HashMap<bool> features) {
  r.features = std::move(features);
  return r;
}

// The on_linux column expects the host platform to be linux on x86_64; the rows "only allow linux"
// and "any os on x86_64" depend on it.
const platform::Platform kLinux = platform::host_platform();
// Built by hand, so the Windows column runs on any host.
const platform::Platform kWindows{"windows", "x86_64", "windows-x64", "bin/java.exe", ';'};

TEST(RulesAllow, PlatformTable) {
  struct Case {
    const char* what;
    std::vector<Rule> rules;
    bool on_windows;
    bool on_linux;
  };
  // Taken together, the rows fix the rule. With no rules, the launch is allowed. Otherwise the
  // verdict starts at disallow and each matching rule overwrites it, which is why "only disallow
  // windows" is false on both platforms. Names compare with case, a given arch must match as well,
  // and the version is not looked at.
  const Case cases[] = {
      {"no rules", {}, true, true},
      {"plain allow", {allow()}, true, true},
      {"plain disallow", {disallow()}, false, false},
      {"allow, then disallow osx", {allow(), with_os(disallow(), "osx")}, true, true},
      {"allow, then disallow linux", {allow(), with_os(disallow(), "linux")}, true, false},
      {"only disallow windows", {with_os(disallow(), "windows")}, false, false},
      {"only allow osx", {with_os(allow(), "osx")}, false, false},
      {"only allow windows", {with_os(allow(), "windows")}, true, false},
      {"only allow linux", {with_os(allow(), "linux")}, false, true},
      {"windows on another arch", {with_os(allow(), "windows", "x86")}, false, false},
      {"any os on x86_64", {with_os(allow(), std::nullopt, "x86_64")}, true, true},
      {"os version is not consulted", {with_os(allow(), "windows", std::nullopt, "^10\\.")}, true, false},
      {"names compare exactly", {with_os(allow(), "Windows"), with_os(allow(), "Linux")}, false, false},
      {"last match wins", {with_os(disallow(), "linux"), allow()}, true, true},
      {"non-matching rules change nothing", {allow(), with_os(disallow(), "osx"), with_os(disallow(), "osx", "arm64")},
       true, true},
  };
  // Default features, so only the os part of a rule can decide.
  const LaunchFeatures none;
  for (const Case& c : cases) {
    EXPECT_EQ(rules_allow(c.rules, kWindows, none), c.on_windows) << c.what;
    EXPECT_EQ(rules_allow(c.rules, kLinux, none), c.on_linux) << c.what;
  }
}

TEST(RulesAllow, FeaturesTable) {
  struct Case {
    const char* what;
    json::HashMap<bool> required;
    LaunchFeatures given;
    bool allowed;
  };
  // LaunchFeatures holds, in order, demo user, custom resolution and quick play multiplayer. A
  // name outside those three counts as false: wanting it true fails, and wanting it false holds.
  const Case cases[] = {
      {"demo wanted, not given", {{"is_demo_user", true}}, {}, false},
      {"demo wanted, given", {{"is_demo_user", true}}, {true, false, false}, true},
      {"resolution wanted, given", {{"has_custom_resolution", true}}, {false, true, false}, true},
      {"quick play wanted, given", {{"is_quick_play_multiplayer", true}}, {false, false, true}, true},
      {"quick play wanted false, given true", {{"is_quick_play_multiplayer", false}}, {false, false, true}, false},
      {"unknown feature wanted true", {{"has_quick_plays_support", true}}, {true, true, true}, false},
      {"unknown feature wanted false", {{"is_quick_play_singleplayer", false}}, {}, true},
      {"every entry must hold", {{"is_demo_user", true}, {"has_custom_resolution", true}}, {true, false, false}, false},
      {"empty features match", {}, {}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules_allow({with_features(allow(), c.required)}, kLinux, c.given), c.allowed) << c.what;
  }
  // os and features must both hold
  Rule both = with_features(with_os(allow(), "windows"), {{"is_demo_user", true}});
  // Both calls give the demo feature, so the Linux refusal comes from the os part alone.
  EXPECT_TRUE(rules_allow({both}, kWindows, {true, false, false}));
  EXPECT_FALSE(rules_allow({both}, kLinux, {true, false, false}));
}

}  // namespace
}  // namespace tess::routines
