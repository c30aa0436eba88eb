/*
 * Exercises GameSlot on its own: claiming with try_begin_activity, registering a running game,
 * recording exits and clearing a claim, checking the conflict each step reports. A claim makes the
 * slot busy for that mode. Registration then turns it to running and opens the game's gate. If an
 * exit was recorded first, registration instead returns that exit, leaves the gate shut and frees
 * the slot. Exits recorded while nothing is claimed are ignored, and a registration with no claim
 * changes nothing.
 */
#include <gtest/gtest.h>

#include "shell/game_slot.hpp"
#include "shell_rig.hpp"

namespace tess::shell::testing {
namespace {

using Kind = ActivityConflict::Kind;

// A fresh stop flag, not yet set, for each registration.
StopFlag flag() { return std::make_shared<std::atomic<bool>>(false); }

TEST(GameSlot, AClaimRefusesEveryOtherClaimNamingTheModeThatHoldsIt) {
  GameSlot slot;
  EXPECT_FALSE(slot.activity_conflict());
  ASSERT_TRUE(slot.try_begin_activity("alpha"));
  EXPECT_EQ(slot.try_begin_activity("beta").error(), (ActivityConflict{Kind::Busy, "alpha"}));
  // A second claim is refused even for the mode that already holds the slot.
  EXPECT_EQ(slot.try_begin_activity("alpha").error(), (ActivityConflict{Kind::Busy, "alpha"}));
  EXPECT_EQ(slot.busy_mode(), "alpha");
  EXPECT_FALSE(slot.running_mode());
  EXPECT_FALSE(slot.running_stop_handles());

  auto game = std::make_shared<FakeGame>();
  // No exit was stored, so registration returns nothing and the game becomes the running one.
  EXPECT_FALSE(slot.register_running_game(game, flag()));
  EXPECT_TRUE(game->gate_opened);
  EXPECT_EQ(slot.try_begin_activity("beta").error(), (ActivityConflict{Kind::Running, "alpha"}));
  EXPECT_EQ(slot.activity_conflict(), (ActivityConflict{Kind::Running, "alpha"}));
  EXPECT_EQ(slot.running_mode(), "alpha");
  EXPECT_FALSE(slot.busy_mode());
  ASSERT_TRUE(slot.running_stop_handles());
  EXPECT_EQ(slot.running_stop_handles()->first, game);

  // An exit while running frees the slot at once, so beta can then claim it.
  EXPECT_EQ(slot.record_game_exit(0, std::nullopt), ExitRecord::WasRunning);
  EXPECT_FALSE(slot.activity_conflict());
  EXPECT_TRUE(slot.try_begin_activity("beta"));
}

TEST(GameSlot, AnExitBeforeRegistrationIsKeptAndHandedToTheRegistration) {
  GameSlot slot;
  ASSERT_TRUE(slot.try_begin_activity("alpha"));
  EXPECT_EQ(slot.record_game_exit(3, "first"), ExitRecord::Deferred);
  EXPECT_EQ(slot.record_game_exit(1, "second"), ExitRecord::Deferred);  // the later one is kept
  EXPECT_EQ(slot.busy_mode(), "alpha");
  auto game = std::make_shared<FakeGame>();
  // Registration hands back the exit stored last, code 1, and frees the slot.
  EXPECT_EQ(slot.register_running_game(game, flag()), (GameExit{1, "second"}));
  EXPECT_FALSE(game->gate_opened);  // never running
  EXPECT_FALSE(slot.activity_conflict());
  EXPECT_EQ(game.use_count(), 1);  // the slot let go of it
}

TEST(GameSlot, IdleIgnoresExitsAndClearDropsAStoredExit) {
  GameSlot slot;
  // With no claim there is nothing to hand the exit to, so it is dropped.
  EXPECT_EQ(slot.record_game_exit(1, "lost"), ExitRecord::NothingRunning);
  EXPECT_FALSE(slot.activity_conflict());
  ASSERT_TRUE(slot.try_begin_activity("alpha"));
  EXPECT_EQ(slot.record_game_exit(1, "lost"), ExitRecord::Deferred);
  // Clearing frees the slot and also drops the exit stored under the claim.
  slot.clear_activity();
  EXPECT_FALSE(slot.activity_conflict());
  ASSERT_TRUE(slot.try_begin_activity("alpha"));
  auto game = std::make_shared<FakeGame>();
  EXPECT_FALSE(slot.register_running_game(game, flag()));  // the dropped exit is not seen again
  EXPECT_EQ(slot.running_mode(), "alpha");
}

TEST(GameSlot, RegistrationWithoutAClaimChangesNothing) {
  GameSlot slot;
  auto game = std::make_shared<FakeGame>();
  // With no claim, registration returns nothing, leaves the gate shut and keeps the slot free.
  EXPECT_FALSE(slot.register_running_game(game, flag()));
  EXPECT_FALSE(slot.activity_conflict());
  EXPECT_FALSE(game->gate_opened);
}

}  // namespace
}  // namespace tess::shell::testing
