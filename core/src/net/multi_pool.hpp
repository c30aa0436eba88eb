#pragma once
// Inside the network module: where the shared client keeps its connections. libcurl keeps open connections
// in a multi handle and does not support one connection cache used by threads that transfer at the same
// time, while a handle may pass from thread to thread as long as one uses it at a time. So the pool lends
// each transfer driver a handle of its own for as long as it runs and takes it back afterwards, with its
// connections: the handle used last is lent first (its connections are the likeliest to be alive), and the
// least recently used ones beyond a few are closed with their connections.

#include <curl/curl.h>

#include <cstddef>
#include <deque>
#include <mutex>

namespace tess::net::detail {

class MultiPool {
 public:
  MultiPool() = default;
  ~MultiPool() { close_idle(); }
  MultiPool(const MultiPool&) = delete;
  MultiPool& operator=(const MultiPool&) = delete;

  // A handle that no other thread uses until it is given back; it has no transfer.
  CURLM* lend();
  void give_back(CURLM* multi);
  // Closes every handle not lent, with its connections.
  void close_idle();

 private:
  // Enough for the drivers that run at once in a busy moment (an install's batch, the mods sync's
  // resolutions, the page's reads); more are made when needed and closed when given back.
  static constexpr std::size_t kMostIdle = 16;

  std::mutex lock_;
  std::deque<CURLM*> idle_;  // the most recently given back last
};

}  // namespace tess::net::detail
