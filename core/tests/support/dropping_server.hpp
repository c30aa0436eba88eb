#pragma once
// A loopback HTTP/1.1 server whose every third connection is dropped after its first reply, without a word:
// the reply carries no "Connection: close", so the client keeps the connection for reuse and only finds it
// dead when it tries again. Every other connection is kept alive for as long as the client likes. A GET of
// any path answers 200 with `body_for(path)`, so a reply that reached the wrong request shows.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tess::test {

class DroppingServer {
 public:
  DroppingServer();
  ~DroppingServer();
  DroppingServer(const DroppingServer&) = delete;
  DroppingServer& operator=(const DroppingServer&) = delete;

  std::string url(std::string_view path) const;
  static std::string body_for(std::string_view path);

  std::size_t connections() const { return connections_.load(); }
  std::size_t replies() const { return replies_.load(); }

 private:
  void accept_loop();
  void serve(int fd, bool drop_after_first);

  int listener_ = -1;
  int stop_ = -1;  // an eventfd that wakes every wait of the server when it stops
  int port_ = 0;
  std::atomic<std::size_t> connections_ = 0;
  std::atomic<std::size_t> replies_ = 0;
  std::mutex workers_lock_;
  std::vector<std::jthread> workers_;
  std::jthread acceptor_;
};

}  // namespace tess::test
