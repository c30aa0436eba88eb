#pragma once
// A loopback HTTP/1.1 server, plain or over TLS, whose every third connection is dropped after its first
// reply, without a word: the reply carries no "Connection: close" (and over TLS no close alert follows), so
// the client keeps the connection for reuse and only finds it dead when it tries again. Every other
// connection is kept alive for as long as the client likes. A GET of any path answers 200 with
// `body_for(path)`, so a reply that reached the wrong request shows. Over TLS the server speaks TLS 1.3
// with a certificate made for the test (`certificate_pem`) and hands out session tickets after each
// handshake, as real servers do, so that the client resumes sessions.

#include <openssl/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_certificate.hpp"

namespace tess::test {

class DroppingServer {
 public:
  enum class Scheme { Http, Https };

  explicit DroppingServer(Scheme scheme = Scheme::Http);
  ~DroppingServer();
  DroppingServer(const DroppingServer&) = delete;
  DroppingServer& operator=(const DroppingServer&) = delete;

  std::string url(std::string_view path) const;
  static std::string body_for(std::string_view path);
  // The authority a client must trust to reach the server over TLS.
  const std::string& certificate_pem() const { return certificate_.pem(); }

  std::size_t connections() const { return connections_.load(); }
  std::size_t replies() const { return replies_.load(); }
  // Handshakes that resumed an earlier session (TLS only).
  std::size_t resumed() const { return resumed_.load(); }

 private:
  struct FreeContext {
    void operator()(SSL_CTX* context) const;
  };

  void accept_loop();
  void serve(int fd, bool drop_after_first);

  Scheme scheme_;
  TestCertificate certificate_;
  std::unique_ptr<SSL_CTX, FreeContext> tls_;
  int listener_ = -1;
  int stop_ = -1;  // an eventfd that wakes every wait of the server when it stops
  int port_ = 0;
  std::atomic<std::size_t> connections_ = 0;
  std::atomic<std::size_t> replies_ = 0;
  std::atomic<std::size_t> resumed_ = 0;
  std::mutex workers_lock_;
  std::vector<std::jthread> workers_;
  std::jthread acceptor_;
};

}  // namespace tess::test
