#include "support/dropping_server.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace tess::test {

namespace {

// Whether `fd` has something to read (data or its end) before the server stops.
bool wait_readable(int fd, int stop) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) continue;  // interrupted
    return (fds[1].revents & POLLIN) == 0;
  }
}

// One accepted connection, plain or over TLS.
class Link {
 public:
  Link(int fd, SSL* tls) : fd_(fd), tls_(tls) {}
  ~Link() {
    SSL_free(tls_);  // no close alert: a dropped connection says nothing
    ::close(fd_);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Whether something can be read before the server stops.
  bool wait(int stop) const { return (tls_ != nullptr && SSL_pending(tls_) > 0) || wait_readable(fd_, stop); }

  // Bytes read, or nothing when the connection ended or broke.
  std::size_t read(char* buffer, std::size_t size) const {
    if (tls_ != nullptr) return static_cast<std::size_t>(std::max(0, SSL_read(tls_, buffer, static_cast<int>(size))));
    return static_cast<std::size_t>(std::max<ssize_t>(0, ::read(fd_, buffer, size)));
  }

  bool send_all(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = tls_ != nullptr ? SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size()))
                                        : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
  SSL* tls_;
};

// The path of a request line "GET /path HTTP/1.1".
std::string_view path_of(std::string_view head) {
  const auto first = head.find(' ');
  if (first == std::string_view::npos) return {};
  const auto second = head.find(' ', first + 1);
  return head.substr(first + 1,
                     second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

// A write to a connection the client has closed raises SIGPIPE in the writing thread; TLS writes cannot
// ask to be spared it, so the server's threads never take it.
void ignore_broken_pipes_in_this_thread() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

}  // namespace

void DroppingServer::FreeContext::operator()(SSL_CTX* context) const { SSL_CTX_free(context); }

DroppingServer::DroppingServer(Scheme scheme) : scheme_(scheme) {
  if (scheme_ == Scheme::Https) {
    tls_.reset(SSL_CTX_new(TLS_server_method()));
    if (!tls_ || SSL_CTX_set_min_proto_version(tls_.get(), TLS1_3_VERSION) != 1 ||
        SSL_CTX_use_certificate(tls_.get(), certificate_.certificate()) != 1 ||
        SSL_CTX_use_PrivateKey(tls_.get(), certificate_.key()) != 1) {
      std::abort();
    }
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, SOMAXCONN) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();  // no loopback socket: no test can run
  }
  port_ = ntohs(address.sin_port);
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  if (stop_ < 0) std::abort();
  acceptor_ = std::jthread([this] { accept_loop(); });
}

DroppingServer::~DroppingServer() {
  const std::uint64_t one = 1;
  (void)!::write(stop_, &one, sizeof one);
  acceptor_.join();
  workers_.clear();  // joins them; none is added once the acceptor has ended
  ::close(listener_);
  ::close(stop_);
}

std::string DroppingServer::url(std::string_view path) const {
  return fmt::format("{}://127.0.0.1:{}{}", scheme_ == Scheme::Https ? "https" : "http", port_, path);
}

std::string DroppingServer::body_for(std::string_view path) {
  std::string body;
  while (body.size() < 1500) body.append(path);
  return body;
}

void DroppingServer::accept_loop() {
  while (wait_readable(listener_, stop_)) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A reply goes out at once, not held back until the client acknowledges what came before it (over TLS,
    // the session tickets that follow the handshake).
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const bool drop = ++connections_ % 3 == 0;
    std::lock_guard guard(workers_lock_);
    workers_.emplace_back([this, fd, drop] { serve(fd, drop); });
  }
}

void DroppingServer::serve(int fd, bool drop_after_first) {
  ignore_broken_pipes_in_this_thread();
  SSL* tls = nullptr;
  if (tls_) {
    tls = SSL_new(tls_.get());
    if (tls == nullptr) std::abort();
    SSL_set_fd(tls, fd);
  }
  const Link link(fd, tls);
  if (tls != nullptr) {
    // The client speaks first and at once; a handshake it gives up on ends here.
    if (!link.wait(stop_) || SSL_accept(tls) != 1) return;
    if (SSL_session_reused(tls) == 1) ++resumed_;
  }
  std::string received;
  char buffer[4096];
  for (;;) {
    const auto end = received.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (!link.wait(stop_)) break;
      const std::size_t n = link.read(buffer, sizeof buffer);
      if (n == 0) break;  // the client closed the connection
      received.append(buffer, n);
      continue;
    }
    const std::string body = body_for(path_of(std::string_view(received).substr(0, end)));
    received.erase(0, end + 4);  // a GET carries no body
    if (!link.send_all(
            fmt::format("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: {}\r\n\r\n{}", body.size(), body))) {
      break;
    }
    ++replies_;
    if (drop_after_first) break;
  }
}

}  // namespace tess::test
