#include "platform/local_pipe.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/os_error.hpp"

namespace tess::platform {

namespace {

int timeout_ms(PipeDeadline deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  if (deadline == PipeDeadline::max()) return -1;
  // Rounded up, so a wait never wakes just before its deadline and spins once more.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<std::int64_t>(ms, INT32_MAX));
}

struct Polled {
  bool pipe = false;
  bool woken = false;
};

// Polls the pipe for `events` together with the wake flag (a pipe of -1 is not watched).
Polled poll_pipe(int fd, short events, const WakeFlag* wake, PipeDeadline deadline) {
  pollfd fds[2] = {{fd, events, 0}, {wake != nullptr ? wake->fd() : -1, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, timeout_ms(deadline));
    if (n < 0 && errno == EINTR) continue;
    // A failed poll is reported as ready, so the read or write that follows meets the failure itself.
    if (n < 0) return Polled{.pipe = true, .woken = false};
    return Polled{.pipe = fds[0].revents != 0, .woken = fds[1].revents != 0};
  }
}

PipeError os_failure(int code) { return PipeError{PipeError::Kind::Os, os_error_text(code)}; }

// How often a connection to a listener with a full queue is tried again.
constexpr std::chrono::milliseconds kConnectRetry{50};

}  // namespace

WakeFlag::WakeFlag() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeFlag::raise() const {
  std::uint64_t one = 1;
  while (::write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool WakeFlag::wait(PipeDeadline deadline) const {
  pollfd fd{fd_.get(), POLLIN, 0};
  int n;
  while ((n = ::poll(&fd, 1, timeout_ms(deadline))) < 0 && errno == EINTR) {
  }
  return n > 0;
}

bool WakeFlag::lower() const {
  std::uint64_t count = 0;
  ssize_t n;
  while ((n = ::read(fd_.get(), &count, sizeof count)) < 0 && errno == EINTR) {
  }
  return n == sizeof count && count > 0;
}

std::expected<LocalPipe, PipeError> LocalPipe::connect(const std::filesystem::path& name,
                                                       const WakeFlag* wake, PipeDeadline deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = name.native();
  if (text.size() >= sizeof address.sun_path) return std::unexpected(os_failure(ENAMETOOLONG));
  std::memcpy(address.sun_path, text.data(), text.size());

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return std::unexpected(os_failure(errno));
  // A listener whose queue is full (it does not accept) refuses at once with EAGAIN and gives no sign when
  // room comes: the attempt is made again every little while until the deadline.
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return std::unexpected(os_failure(errno));
    const PipeDeadline retry = std::min(deadline, std::chrono::steady_clock::now() + kConnectRetry);
    if (poll_pipe(-1, 0, wake, retry).woken) {
      return std::unexpected(PipeError{PipeError::Kind::Woken, "interrupted"});
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(PipeError{PipeError::Kind::TimedOut, "timed out"});
    }
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return std::unexpected(os_failure(errno));
  }
  if (peer.uid != ::geteuid()) {
    const std::string owner = "served by another user (uid " + std::to_string(peer.uid) + ")";
    return std::unexpected(PipeError{PipeError::Kind::Os, owner});
  }
  return LocalPipe(std::move(fd));
}

PipeReady LocalPipe::wait(const WakeFlag* wake, PipeDeadline deadline) const {
  const Polled polled = poll_pipe(fd_.get(), POLLIN, wake, deadline);
  return PipeReady{.readable = polled.pipe, .woken = polled.woken};
}

std::expected<std::size_t, PipeError> LocalPipe::read_some(std::span<char> buffer, const WakeFlag* wake,
                                                           PipeDeadline deadline) {
  for (;;) {
    const Polled ready = poll_pipe(fd_.get(), POLLIN, wake, deadline);
    if (ready.woken) return std::unexpected(PipeError{PipeError::Kind::Woken, "interrupted"});
    if (!ready.pipe) return std::unexpected(PipeError{PipeError::Kind::TimedOut, "timed out"});
    const ssize_t n = ::recv(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(os_failure(errno));
  }
}

std::expected<void, PipeError> LocalPipe::write_all(std::string_view bytes, const WakeFlag* wake,
                                                    PipeDeadline deadline) {
  while (!bytes.empty()) {
    // No SIGPIPE when the other side has gone: the failure comes back as EPIPE instead.
    const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(os_failure(errno));
    const Polled ready = poll_pipe(fd_.get(), POLLOUT, wake, deadline);
    if (ready.woken) return std::unexpected(PipeError{PipeError::Kind::Woken, "interrupted"});
    if (!ready.pipe) return std::unexpected(PipeError{PipeError::Kind::TimedOut, "timed out"});
  }
  return {};
}

}  // namespace tess::platform
