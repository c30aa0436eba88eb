/*
 * Checks that `order_modes` puts the modes named in a saved order first, in that order, followed
 * by the remaining catalog modes in catalog order.
 */
#include "modes/order.hpp"

#include <gtest/gtest.h>

namespace tess::modes {
namespace {

// Builds modes that have only their id set.
std::vector<GameMode> catalog(std::initializer_list<std::string_view> ids) {
  std::vector<GameMode> modes;
  for (auto id : ids) {
    GameMode mode;
    mode.id = id;
    modes.push_back(std::move(mode));
  }
  return modes;
}

std::vector<std::string> ordered(std::initializer_list<std::string_view> ids, std::vector<std::string> order) {
  std::vector<std::string> out;
  for (const auto& m : order_modes(catalog(ids), order)) out.push_back(m.id);
  return out;
}

TEST(ModeOrder, PlacedModesFirstThenTheCatalogsOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ordered({"a", "b", "c"}, {}), (V{"a", "b", "c"}));
  // "x" is not in the catalog and the second "c" repeats an id, so both are skipped. This leaves
  // c, a, then the unplaced b and d.
  EXPECT_EQ(ordered({"a", "b", "c", "d"}, {"c", "x", "a", "c"}), (V{"c", "a", "b", "d"}));
  EXPECT_EQ(ordered({"a", "b", "c", "new"}, {"c", "b", "a"}), (V{"c", "b", "a", "new"}));
  EXPECT_EQ(ordered({"a", "b"}, {"B", "A"}), (V{"a", "b"})) << "ids are compared exactly";
  EXPECT_EQ(ordered({}, {"a"}), V{});
}

}  // namespace
}  // namespace tess::modes
