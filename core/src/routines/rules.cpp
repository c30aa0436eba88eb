/*
 * Decides whether a rule list applies by testing each rule against the platform and the features,
 * letting the last matching rule's action stand.
 */
#include "routines/rules.hpp"

namespace tess::routines {

namespace {

bool feature_value(const std::string& name, const LaunchFeatures& f) {
  if (name == "is_demo_user") return f.is_demo_user;
  if (name == "has_custom_resolution") return f.has_custom_resolution;
  if (name == "is_quick_play_multiplayer") return f.is_quick_play_multiplayer;
  // Unknown names read as false, so a rule that wants an unknown feature to be false still
  // matches.
  return false;
}

bool matches(const install::Rule& rule, const platform::Platform& platform, const LaunchFeatures& features) {
  if (rule.os) {
    if (rule.os->name && *rule.os->name != platform.os_name) return false;
    if (rule.os->arch && *rule.os->arch != platform.arch) return false;
  }
  if (rule.features) {
    for (const auto& [name, wanted] : *rule.features) {
      if (feature_value(name, features) != wanted) return false;
    }
  }
  return true;
}

}  // namespace

bool rules_allow(const std::vector<install::Rule>& rules, const platform::Platform& platform,
                 const LaunchFeatures& features) {
  if (rules.empty()) return true;
  bool allowed = false;
  for (const install::Rule& rule : rules) {
    // For example, [allow, disallow os=windows] ends false on windows and true elsewhere; a list
    // in which no rule matches ends false.
    if (matches(rule, platform, features)) allowed = rule.action == install::RuleAction::Allow;
  }
  return allowed;
}

}  // namespace tess::routines
