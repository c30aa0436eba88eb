#include "mods/request_limiter.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace tess::mods {
namespace {

// Waits (bounded) until the limiter has that many callers queued.
bool wait_for_waiting(const RequestLimiter& limiter, std::size_t n) {
  for (int i = 0; i < 10000; ++i) {
    if (limiter.waiting() == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(RequestLimiter, ServesWaitersInTheOrderTheyCame) {
  RequestLimiter limiter(1, 1);
  auto first = limiter.acquire(rt::CancelToken()).value();
  std::mutex order_lock;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 20; ++i) {
    waiters.emplace_back([&, i] {
      auto permit = limiter.acquire(rt::CancelToken()).value();
      std::lock_guard lock(order_lock);
      order.push_back(i);
    });
    // Each caller is queued before the next one comes.
    ASSERT_TRUE(wait_for_waiting(limiter, static_cast<std::size_t>(i) + 1));
  }
  first.release();
  for (auto& t : waiters) t.join();
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(limiter.in_use(), 0u);
}

// An install that asked last still goes before the page's reads that asked first; each kind in its order.
TEST(RequestLimiter, InstallsGoBeforeThePagesReads) {
  using enum RequestLimiter::Priority;
  RequestLimiter limiter(1, 1);
  auto first = limiter.acquire(rt::CancelToken()).value();
  std::mutex order_lock;
  std::vector<std::string> order;
  std::vector<std::thread> waiters;
  const std::vector<std::pair<std::string, RequestLimiter::Priority>> callers = {
      {"read 1", PageRead}, {"read 2", PageRead}, {"install 1", Install}, {"read 3", PageRead}, {"install 2", Install}};
  for (const auto& [name, priority] : callers) {
    waiters.emplace_back([&, name, priority] {
      auto permit = limiter.acquire(rt::CancelToken(), priority).value();
      std::lock_guard lock(order_lock);
      order.push_back(name);
    });
    ASSERT_TRUE(wait_for_waiting(limiter, waiters.size()));
  }
  first.release();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<std::string>{"install 1", "install 2", "read 1", "read 2", "read 3"}));
}

// Reads as slow as their peer can be never hold the last permit: an install takes it at once, and a fourth
// read waits until one of the three ends.
TEST(RequestLimiter, ThePagesReadsLeaveAPermitToTheInstalls) {
  using enum RequestLimiter::Priority;
  RequestLimiter limiter(4, 3);
  std::vector<RequestLimiter::Permit> reads;
  for (int i = 0; i < 3; ++i) reads.push_back(limiter.acquire(rt::CancelToken(), PageRead).value());
  bool fourth_read = false;
  std::thread waiting_read([&] { fourth_read = limiter.acquire(rt::CancelToken(), PageRead).has_value(); });
  ASSERT_TRUE(wait_for_waiting(limiter, 1));
  auto install = limiter.acquire(rt::CancelToken(), Install).value();
  EXPECT_EQ(limiter.in_use(), 4u);
  install.release();
  EXPECT_EQ(limiter.waiting(), 1u);  // a free permit, but not one for a read
  reads.pop_back();
  waiting_read.join();
  EXPECT_TRUE(fourth_read);
  EXPECT_EQ(limiter.in_use(), 2u);
}

TEST(RequestLimiter, ACancelledWaiterLeavesTheQueueWithoutAPermit) {
  RequestLimiter limiter(1, 1);
  auto held = limiter.acquire(rt::CancelToken()).value();
  rt::CancelToken gives_up;
  Result<RequestLimiter::Permit> abandoned = fail(error::Mods{"not run"});
  std::thread early([&] { abandoned = limiter.acquire(gives_up); });
  ASSERT_TRUE(wait_for_waiting(limiter, 1));
  bool later_served = false;
  std::thread later([&] { later_served = limiter.acquire(rt::CancelToken()).has_value(); });
  ASSERT_TRUE(wait_for_waiting(limiter, 2));
  gives_up.cancel();
  early.join();
  EXPECT_TRUE(!abandoned && abandoned.error().is<error::Cancelled>());
  held.release();
  later.join();
  EXPECT_TRUE(later_served);
  EXPECT_EQ(limiter.waiting(), 0u);
  EXPECT_EQ(limiter.in_use(), 0u);
}

TEST(RequestLimiter, AMovedPermitIsGivenBackOnce) {
  RequestLimiter limiter(2, 2);
  auto a = limiter.acquire(rt::CancelToken()).value();
  auto b = std::move(a);
  EXPECT_EQ(limiter.in_use(), 1u);
  a.release();
  EXPECT_EQ(limiter.in_use(), 1u);
  b = limiter.acquire(rt::CancelToken()).value();  // the old permit goes back as the new one comes
  EXPECT_EQ(limiter.in_use(), 1u);
  b.release();
  EXPECT_EQ(limiter.in_use(), 0u);
}

}  // namespace
}  // namespace tess::mods
