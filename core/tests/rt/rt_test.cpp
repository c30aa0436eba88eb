#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "rt/cancel.hpp"
#include "rt/lane.hpp"
#include "rt/pool.hpp"
#include "rt/watch.hpp"
#include "support/patience.hpp"

namespace tess::rt {
namespace {

using namespace std::chrono_literals;

TEST(CancelToken, ChildrenFollowTheirParentButNotTheOtherWay) {
  CancelToken root;
  CancelToken child = root.child();
  CancelToken grandchild = child.child();
  CancelToken sibling = root.child();

  sibling.cancel();
  EXPECT_TRUE(sibling.is_cancelled());
  EXPECT_FALSE(root.is_cancelled());
  EXPECT_FALSE(child.is_cancelled());

  root.cancel();
  EXPECT_TRUE(child.is_cancelled());
  EXPECT_TRUE(grandchild.is_cancelled());

  // A child taken from a cancelled token starts cancelled.
  EXPECT_TRUE(root.child().is_cancelled());
}

TEST(CancelToken, ACopyIsTheSameToken) {
  CancelToken a;
  CancelToken b = a;
  b.cancel();
  EXPECT_TRUE(a.is_cancelled());
}

TEST(CancelToken, CallbacksRunOnceAtCancelOrAtOnceWhenAlreadyCancelled) {
  CancelToken token;
  int runs = 0;
  auto reg = token.on_cancel([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  token.cancel();
  token.cancel();
  EXPECT_EQ(runs, 1);

  int late = 0;
  auto late_reg = token.on_cancel([&] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(CancelToken, AnUnregisteredCallbackNeverRuns) {
  CancelToken token;
  bool ran = false;
  token.on_cancel([&] { ran = true; }).reset();
  token.cancel();
  EXPECT_FALSE(ran);
}

TEST(CancelToken, SleepEndsEarlyWhenCancelledFromAnotherThread) {
  CancelToken token;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(20ms);
    token.child();  // unrelated work on the token from another thread
    token.cancel();
  });
  EXPECT_FALSE(token.sleep_for(1h));
}

TEST(CancelToken, SleepRunsItsCourseWithoutCancel) {
  CancelToken token;
  EXPECT_TRUE(token.sleep_for(1ms));
  token.cancel();
  EXPECT_FALSE(token.sleep_for(0ms));
}

TEST(CancelToken, AParentCancelWakesASleepingChild) {
  CancelToken root;
  CancelToken child = root.child();
  std::jthread canceller([&] {
    std::this_thread::sleep_for(10ms);
    root.cancel();
  });
  EXPECT_FALSE(child.sleep_for(1h));
}

TEST(ThreadPool, SpawnedTasksGiveTheirValueOrWhatTheyThrew) {
  ThreadPool pool(2);
  auto ok = pool.spawn([] { return 42; });
  auto bad = pool.spawn([]() -> int { throw std::runtime_error("disk on fire"); });
  auto nothing = pool.spawn([] {});
  EXPECT_EQ(ok.join(), 42);
  auto failed = bad.join();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "disk on fire");
  EXPECT_TRUE(nothing.join().has_value());
}

TEST(ThreadPool, GrowsToItsLimitWhileTasksBlock) {
  // Eight tasks that each wait for all the others can only finish when eight threads run at once.
  ThreadPool pool(8);
  std::latch all_running(8);
  std::vector<Task<void>> tasks;
  for (int i = 0; i < 8; ++i) tasks.push_back(pool.spawn([&] { all_running.arrive_and_wait(); }));
  for (auto& t : tasks) EXPECT_TRUE(t.join().has_value());
}

TEST(ThreadPool, NeverRunsMoreThanItsLimitAtOnce) {
  ThreadPool pool(3);
  std::atomic<int> running = 0;
  std::atomic<int> most = 0;
  std::vector<Task<void>> tasks;
  for (int i = 0; i < 30; ++i) {
    tasks.push_back(pool.spawn([&] {
      int now = ++running;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(1ms);
      --running;
    }));
  }
  for (auto& t : tasks) t.join();
  EXPECT_LE(most.load(), 3);
}

TEST(ThreadPool, DestructionRunsTheQueuedWork) {
  std::atomic<int> done = 0;
  {
    ThreadPool pool(1);
    for (int i = 0; i < 20; ++i) pool.post([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 20);
}

TEST(ThreadPool, ClosingDropsQueuedWorkAndWaitsOnlyForWhatRuns) {
  ThreadPool pool(1);
  CancelToken release;
  std::latch started(1);
  pool.post([&] {
    started.count_down();
    release.sleep_for(1h);
  });
  started.wait();
  std::atomic<int> ran = 0;
  for (int i = 0; i < 5; ++i) pool.post([&] { ++ran; });
  auto queued = pool.spawn([] { return 1; });

  pool.close();
  pool.post([&] { ++ran; });
  auto late = pool.spawn([] { return 2; });
  EXPECT_EQ(late.join().error().message, "the task was dropped at shutdown");
  EXPECT_EQ(queued.join().error().message, "the task was dropped at shutdown");
  EXPECT_FALSE(pool.wait_idle(std::chrono::steady_clock::now() + 10ms));  // the first job still runs
  release.cancel();
  EXPECT_TRUE(pool.wait_idle(std::chrono::steady_clock::now() + 1h));
  EXPECT_EQ(ran.load(), 0);

  // Reopened (a purge that failed): work posted from now on runs; what was dropped stays dropped.
  pool.reopen();
  EXPECT_EQ(pool.spawn([] { return 3; }).join(), 3);
  EXPECT_EQ(ran.load(), 0);
}

TEST(ThreadPool, AJobWaitingForItsOwnPoolWaitsOnlyForTheOthers) {
  ThreadPool pool(2);
  CancelToken release;
  std::latch started(1);
  pool.post([&] {
    started.count_down();
    release.sleep_for(1h);
  });
  started.wait();
  auto waiter = pool.spawn([&] {
    pool.close();
    const bool while_other_runs = pool.wait_idle(std::chrono::steady_clock::now() + 10ms);
    release.cancel();
    return std::pair{while_other_runs, pool.wait_idle(std::chrono::steady_clock::now() + 1h)};
  });
  EXPECT_EQ(waiter.join(), (std::pair{false, true}));
}

TEST(ThreadPool, AWaitForATaskCanBeCancelled) {
  ThreadPool pool(1);
  CancelToken release;
  auto slow = pool.spawn([&] { release.sleep_for(1h); });
  CancelToken waiter;
  waiter.cancel();
  EXPECT_FALSE(slow.wait(waiter));
  release.cancel();
  EXPECT_TRUE(slow.wait(CancelToken{}));
}

// Posts to the lane a job that keeps its place until `release` is cancelled; returns once it runs.
void hold(Lane& lane, const CancelToken& release) {
  auto running = std::make_shared<std::promise<void>>();
  auto started = running->get_future();
  lane.post([running, release] {
    running->set_value();
    release.sleep_for(1h);
  }, CancelToken{});
  started.wait();
}

// Beyond its count, a lane's jobs wait in its queue and not on a thread: while its one job is held, the
// pool's other thread still runs other work at once. The waiting jobs then run one after the other, in the
// order they came.
TEST(Lane, WaitingJobsHoldNoThreadAndRunInTheOrderTheyCame) {
  ThreadPool pool(2);
  Lane lane(pool, 1);
  CancelToken release;
  hold(lane, release);
  std::mutex order_lock;
  std::vector<int> order;
  std::latch all_ran(10);
  for (int i = 0; i < 10; ++i) {
    lane.post([&, i] {
      std::lock_guard lock(order_lock);
      order.push_back(i);
      all_ran.count_down();
    }, CancelToken{});
  }
  EXPECT_EQ(lane.running(), 1u);
  EXPECT_EQ(lane.waiting(), 10u);
  EXPECT_EQ(pool.spawn([] { return 7; }).join(), 7);

  release.cancel();
  all_ran.wait();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// A waiting job whose token is cancelled goes to the pool at once when the lane is told, the others keep
// their turn; closing drops the jobs still waiting and every later one, unrun.
TEST(Lane, CancelledJobsLeaveTheQueueAndClosingDropsTheRest) {
  ThreadPool pool(2);
  Lane lane(pool, 1);
  CancelToken release;
  hold(lane, release);
  CancelToken gives_up;
  std::latch cancelled_ran(1);
  std::atomic<int> others = 0;
  auto dropped = std::make_shared<int>(0);
  lane.post([&, dropped] { ++others; }, CancelToken{});
  lane.post([&] { cancelled_ran.count_down(); }, gives_up);
  lane.post([&, dropped] { ++others; }, CancelToken{});

  gives_up.cancel();
  lane.release_cancelled();
  cancelled_ran.wait();
  EXPECT_EQ(lane.waiting(), 2u);
  lane.close();
  lane.post([&, dropped] { ++others; }, CancelToken{});
  EXPECT_EQ(dropped.use_count(), 1);  // every job that held it is gone
  release.cancel();
  EXPECT_TRUE(pool.wait_idle(std::chrono::steady_clock::now() + 1h));
  EXPECT_EQ(others.load(), 0);
}

// Reopened with its pool once that was stopped (a purge that failed), a lane runs its jobs again, though
// the pool dropped unrun a job the lane had started.
TEST(Lane, AReopenedLaneRunsItsJobsAgain) {
  ThreadPool pool(1);
  Lane lane(pool, 1);
  CancelToken release;
  std::latch busy(1);
  pool.post([&] {
    busy.count_down();
    release.sleep_for(1h);
  });
  busy.wait();
  lane.post([] {}, CancelToken{});  // started: in the pool's queue, behind the busy thread
  lane.close();
  pool.close();
  release.cancel();
  ASSERT_TRUE(pool.wait_idle(std::chrono::steady_clock::now() + 1h));

  pool.reopen();
  lane.reopen();
  std::promise<void> ran;
  lane.post([&] { ran.set_value(); }, CancelToken{});
  EXPECT_EQ(ran.get_future().wait_for(test::kPatience), std::future_status::ready);
}

// Reopened while one of its jobs still runs (the work was stopped, but not within its deadline), a lane
// counts that job until it ends and runs the jobs posted after it.
TEST(Lane, AReopenedLaneCountsTheJobThatStillRan) {
  ThreadPool pool(2);
  Lane lane(pool, 1);
  CancelToken release;
  std::latch running(1);
  std::promise<void> ended;
  lane.post(
      [&] {
        running.count_down();
        release.sleep_for(1h);
        ended.set_value();
      },
      CancelToken{});
  running.wait();
  lane.close();
  pool.close();
  pool.reopen();
  lane.reopen();
  EXPECT_EQ(lane.running(), 1u);
  release.cancel();
  ASSERT_EQ(ended.get_future().wait_for(test::kPatience), std::future_status::ready);

  for (int i = 0; i < 2; ++i) {
    std::promise<void> ran;
    lane.post([&] { ran.set_value(); }, CancelToken{});
    EXPECT_EQ(ran.get_future().wait_for(test::kPatience), std::future_status::ready) << "job " << i;
  }
}

TEST(Watch, ReceiversSeeTheLatestValueOnceAndClosingWakesThem) {
  Watch<int> watch(1);
  auto rx = watch.subscribe();
  CancelToken token;
  EXPECT_EQ(rx.changed(token, std::chrono::steady_clock::now() + 5ms), WatchWait::TimedOut);

  watch.set(2);
  watch.set(3);
  EXPECT_EQ(rx.changed(token), WatchWait::Changed);
  EXPECT_EQ(rx.get(), 3);

  watch.modify([](int& v) { return v == 0; });  // no change: nobody is woken
  EXPECT_EQ(rx.changed(token, std::chrono::steady_clock::now() + 5ms), WatchWait::TimedOut);

  std::jthread setter([&] {
    std::this_thread::sleep_for(10ms);
    watch.modify([](int& v) {
      v = 7;
      return true;
    });
  });
  EXPECT_EQ(rx.changed(token), WatchWait::Changed);
  EXPECT_EQ(rx.get(), 7);

  auto late = watch.subscribe();  // sees nothing older than itself
  watch.close();
  EXPECT_EQ(late.changed(token), WatchWait::Closed);
}

TEST(Watch, AWaitEndsWhenItsTokenIsCancelled) {
  Watch<bool> watch(false);
  auto rx = watch.subscribe();
  CancelToken token;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(10ms);
    token.cancel();
  });
  EXPECT_EQ(rx.changed(token), WatchWait::Cancelled);
}

}  // namespace
}  // namespace tess::rt
