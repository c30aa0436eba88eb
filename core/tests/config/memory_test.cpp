/*
 * Tests how a memory budget is derived from the machine's total, how a mode's memory setting is
 * resolved against that budget, and the accepted range for stored memory settings.
 */
#include "config/memory.hpp"

#include <gtest/gtest.h>

namespace tess::config {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// In the expected figures, an unknown total or one under 1 MiB gives a total of 0 and a max of
// 16384. Otherwise total_mb is the whole MiB count, and max is never below 1024 or above 16384.
// For example, 17,072,000,000 bytes is 16281 whole MiB, and its max of 11776 is 23 steps of 512.
TEST(MemoryBudget, FollowsTheReserveAndStepRule) {
  const struct {
    std::optional<std::uint64_t> total;
    MemoryBudget budget;
  } cases[] = {
      {std::nullopt, {0, 16384}},
      {(1u << 20) - 1, {0, 16384}},
      {1u << 20, {1, 1024}},
      {2 * kGiB, {2048, 1024}},
      {3 * kGiB, {3072, 1024}},
      {4 * kGiB, {4096, 2048}},
      {6 * kGiB, {6144, 4096}},
      {8 * kGiB, {8192, 6144}},
      {12 * kGiB, {12288, 9216}},
      {16 * kGiB, {16384, 12288}},
      {24 * kGiB, {24576, 16384}},
      {256 * kGiB, {262144, 16384}},
      {17'072'000'000, {16281, 11776}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(memory_budget_for(c.total), c.budget) << (c.total ? *c.total : 0);
  }
}

TEST(MemoryBudget, SystemBudgetIsWithinTheOfferedRange) {
  MemoryBudget b = system_memory();
  EXPECT_GT(b.total_mb, 0u);
  EXPECT_GE(b.max_mb, 1024u);
  EXPECT_LE(b.max_mb, 16384u);
}

// Resolution order is the mode's own value, then the automatic figure when memory_auto is on, then
// the global max_memory_mb (4096 by default). Each result is clamped between 1024 and the budget's
// max, 6144 here, so even 32768 comes out as 6144.
TEST(EffectiveMemory, PerModeThenAutomaticThenGlobal) {
  const MemoryBudget budget{8192, 6144};
  Settings s;
  s.per_mode["skyfall"] = ModeSettings{8192};
  s.per_mode["small"] = ModeSettings{1000};
  s.per_mode["empty"] = ModeSettings{};

  EXPECT_EQ(effective_memory_mb(s, "skyfall", 2048, budget), 6144u);  // own value, limited to the budget
  EXPECT_EQ(effective_memory_mb(s, "small", 2048, budget), 1024u);    // own value, raised to the floor
  EXPECT_EQ(effective_memory_mb(s, "empty", 512, budget), 1024u);     // no value: automatic, raised
  EXPECT_EQ(effective_memory_mb(s, "other", 3072, budget), 3072u);    // automatic
  EXPECT_EQ(effective_memory_mb(s, "other", 9000, budget), 6144u);

  s.memory_auto = false;
  EXPECT_EQ(effective_memory_mb(s, "other", 512, budget), 4096u);  // global value
  EXPECT_EQ(effective_memory_mb(s, "empty", 512, budget), 4096u);
  s.max_memory_mb = 32768;
  EXPECT_EQ(effective_memory_mb(s, "other", 512, budget), 6144u);
  EXPECT_EQ(effective_memory_mb(s, "skyfall", 512, budget), 6144u);
}

// With a budget max of 1024 the floor and ceiling meet, so every input clamps to 1024 rather than
// to an empty range.
TEST(MemoryBudget, ClampsAreNeverEmptyRanges) {
  const MemoryBudget b{2048, 1024};
  EXPECT_EQ(b.clamp_memory_mb(0), 1024u);
  EXPECT_EQ(b.clamp_memory_mb(4096), 1024u);
  EXPECT_EQ(b.clamp_recommended_memory_mb(512), 1024u);
}

// Both 1024 and 32768 pass. Per-mode errors name their key as perMode.<id>.maxMemoryMb, and of the
// bad "b" and "c" only "b" is reported. Once the global value is also bad, its error is reported
// instead.
TEST(ValidateSettings, RangeIsInclusiveAndPerModeKeysNameTheMode) {
  for (std::uint32_t ok : {1024u, 4096u, 32768u}) EXPECT_TRUE(check_memory_setting(ok, "maxMemoryMb")) << ok;
  for (std::uint32_t bad : {0u, 1023u, 32769u}) {
    Status s = check_memory_setting(bad, "maxMemoryMb");
    ASSERT_FALSE(s) << bad;
    EXPECT_STREQ(error_code(s.error()), "invalid_data");
    EXPECT_EQ(core_error_display(s.error()), "invalid data: maxMemoryMb must be between 1024 and 32768");
  }

  Settings s;
  s.per_mode["a"] = ModeSettings{};
  s.per_mode["b"] = ModeSettings{40000};
  s.per_mode["c"] = ModeSettings{500};
  EXPECT_EQ(core_error_display(validate_settings(s).error()),
            "invalid data: perMode.b.maxMemoryMb must be between 1024 and 32768");
  s.max_memory_mb = 1023;
  EXPECT_EQ(core_error_display(validate_settings(s).error()),
            "invalid data: maxMemoryMb must be between 1024 and 32768");
  EXPECT_TRUE(validate_settings(Settings{}));
}

}  // namespace
}  // namespace tess::config
