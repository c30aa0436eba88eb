#include "support/dropping_server.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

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

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The path of a request line "GET /path HTTP/1.1".
std::string_view path_of(std::string_view head) {
  const auto first = head.find(' ');
  if (first == std::string_view::npos) return {};
  const auto second = head.find(' ', first + 1);
  return head.substr(first + 1,
                     second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

}  // namespace

DroppingServer::DroppingServer() {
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
  return fmt::format("http://127.0.0.1:{}{}", port_, path);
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
    const bool drop = ++connections_ % 3 == 0;
    std::lock_guard guard(workers_lock_);
    workers_.emplace_back([this, fd, drop] { serve(fd, drop); });
  }
}

void DroppingServer::serve(int fd, bool drop_after_first) {
  std::string received;
  char buffer[4096];
  for (;;) {
    const auto end = received.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (!wait_readable(fd, stop_)) break;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;  // the client closed the connection
      received.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    const std::string body = body_for(path_of(std::string_view(received).substr(0, end)));
    received.erase(0, end + 4);  // a GET carries no body
    if (!send_all(fd,
                  fmt::format("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: {}\r\n\r\n{}",
                              body.size(), body))) {
      break;
    }
    ++replies_;
    if (drop_after_first) break;
  }
  ::close(fd);
}

}  // namespace tess::test
