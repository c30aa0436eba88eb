/*
 * Performs a server-list ping over TCP within one deadline for the whole exchange. ping_server
 * resolves the host, using a literal directly or a name through the Resolver on a detached thread,
 * and connects to the first address that accepts. It sends handshake and status request together,
 * reads one length-prefixed packet, extracts and parses its JSON, then times a ping and its pong.
 * Every wait uses the shared deadline, so a slow early step leaves less time for later ones.
 * Network failures and timeouts become Unreachable errors; a malformed reply becomes a data or
 * JSON error.
 */
#include "server/ping.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fmt/core.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "server/records.hpp"

namespace tess::server {
namespace {

using Clock = std::chrono::steady_clock;

// Upper bound on a declared packet length, 2 MiB (2 × 1024 × 1024); read_packet rejects anything
// larger before allocating.
constexpr std::size_t kMaxPacket = 2097152;

// Why one step of the exchange stopped: the deadline, or an error with its own message.
struct StepError {
  bool timed_out = false;
  std::string message;
};

template <class T> using Step = std::expected<T, StepError>;

std::unexpected<StepError> step_error(std::string message) { return std::unexpected(StepError{false, std::move(message)}); }
std::unexpected<StepError> step_timeout() { return std::unexpected(StepError{true, {}}); }
std::unexpected<StepError> os_error(int code) { return step_error(IoSource::os(code).message()); }

class Socket {
 public:
  // Takes ownership of the descriptor, which may be -1 when socket() failed; only a non-negative
  // one is closed.
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The source is left at -1 so exactly one Socket closes the descriptor; copying and assignment
  // are deleted.
  Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Socket& operator=(Socket&&) = delete;
  Socket(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Milliseconds left for poll(), or none when the deadline has passed.
std::optional<int> remaining_ms(Clock::time_point deadline) {
  // Rounded up so that 0.3 ms left gives 1 ms rather than 0, which poll would treat as returning
  // at once; huge values are clamped to int.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return std::nullopt;
  return static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
}

// Returns once any event is reported, including error or hang-up, leaving the caller's next call
// to find out which.
Step<void> wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = remaining_ms(deadline);
    if (!left) return step_timeout();
    pollfd p{fd, events, 0};
    // A result of 0 is poll's own timeout; the loop then finds no time left and reports the
    // deadline.
    int n = ::poll(&p, 1, *left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n > 0) return {};
  }
}

struct Address {
  sockaddr_storage addr{};
  socklen_t len = 0;
};
using AddrList = std::vector<Address>;

// An IP address literal with the port, ready for connect(); none when the text is no such literal.
std::optional<Address> numeric_address(const std::string& address, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The numeric flags make getaddrinfo parse the text only, never look it up, so a host name fails
  // here and goes to the resolver.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return std::nullopt;
  Address out;
  std::memcpy(&out.addr, res->ai_addr, res->ai_addrlen);
  out.len = res->ai_addrlen;
  ::freeaddrinfo(res);
  return out;
}

// The resolver cannot be interrupted, so it runs on its own thread; a caller that gives up leaves it to
// finish into a state that nobody reads any more.
Step<AddrList> resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                       const Resolver& resolver) {
  if (auto literal = numeric_address(host, port)) return AddrList{*literal};

  using Answer = std::expected<std::vector<std::string>, std::string>;
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Answer> answer;
  };
  // Shared ownership lets the detached thread store its answer even after this function has
  // returned on timeout.
  auto shared = std::make_shared<Shared>();
  // host and resolver are captured by copy because the caller's objects may be gone when the
  // thread finishes.
  std::thread([shared, host, resolver] {
    auto answer = resolver(host);
    std::lock_guard lock(shared->m);
    shared->answer = std::move(answer);
    shared->cv.notify_all();
  }).detach();
  std::unique_lock lock(shared->m);
  // The predicate guards against spurious wake-ups; false means the deadline passed with no
  // answer.
  if (!shared->cv.wait_until(lock, deadline, [&] { return shared->answer.has_value(); })) return step_timeout();
  if (!*shared->answer) return step_error(shared->answer->error());
  AddrList out;
  for (const auto& address : **shared->answer)
    if (auto one = numeric_address(address, port)) out.push_back(*one);
  return out;
}

Step<Socket> connect_one(const Address& address, Clock::time_point deadline) {
  Socket s(::socket(address.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) return os_error(errno);
  // A connect can finish at once; otherwise only EINPROGRESS means it is still under way.
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address.addr), address.len) == 0) return s;
  if (errno != EINPROGRESS) return os_error(errno);
  if (auto ready = wait_ready(s.fd(), POLLOUT, deadline); !ready) return std::unexpected(ready.error());
  int err = 0;
  socklen_t err_len = sizeof err;
  // After POLLOUT, SO_ERROR holds the connect's outcome; on any failure the Socket destructor
  // closes the descriptor.
  if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &err_len) != 0) return os_error(errno);
  if (err != 0) return os_error(err);
  return s;
}

Step<Socket> connect_any(const AddrList& list, Clock::time_point deadline) {
  if (list.empty()) return step_error("could not resolve to any address");
  StepError last;
  for (const auto& address : list) {
    auto s = connect_one(address, deadline);
    if (s) return s;
    // A timeout stops the loop, since the deadline is shared and later addresses would time out
    // too; other errors move on, and only the last is reported.
    if (s.error().timed_out) return s;
    last = std::move(s.error());
  }
  return std::unexpected(std::move(last));
}

Step<void> write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return os_error(errno);
    if (auto ready = wait_ready(fd, POLLOUT, deadline); !ready) return ready;
  }
  return {};
}

Step<void> read_exact(int fd, char* out, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    ssize_t n = ::recv(fd, out, size, 0);
    if (n > 0) {
      out += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    // recv returning 0 means the peer closed before the requested bytes arrived.
    if (n == 0) return step_error("early eof");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return os_error(errno);
    if (auto ready = wait_ready(fd, POLLIN, deadline); !ready) return ready;
  }
  return {};
}

// Unsigned 7-bit groups, lowest first; negative values go out as their 32-bit pattern.
void put_varint(std::string& out, std::int32_t value) {
  // 300 goes out as 0xAC 0x02; -1 becomes 0xFFFFFFFF and takes five bytes, FF FF FF FF 0F.
  auto v = static_cast<std::uint32_t>(value);
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

std::string frame(std::string_view payload) {
  std::string out;
  put_varint(out, static_cast<std::int32_t>(payload.size()));
  out.append(payload);
  return out;
}

std::string handshake_packet(std::string_view host, std::uint16_t port) {
  std::string p;
  p.push_back(0x00);
  put_varint(p, -1);
  put_varint(p, static_cast<std::int32_t>(host.size()));
  p.append(host);
  // The port goes high byte first: 25565 is 0x63 0xDD.
  p.push_back(static_cast<char>(port >> 8));
  p.push_back(static_cast<char>(port & 0xFF));
  put_varint(p, 1);
  return frame(p);
}

// One packet: its length read a byte at a time (the fifth byte ends it), then exactly that many bytes.
Step<std::string> read_packet(int fd, Clock::time_point deadline) {
  std::uint32_t length = 0;
  for (int i = 0; i < 5; ++i) {
    char byte = 0;
    // One byte at a time, so nothing past the length field is consumed; bytes 0xAC 0x02 read as
    // 300.
    if (auto r = read_exact(fd, &byte, 1, deadline); !r) return std::unexpected(r.error());
    auto b = static_cast<std::uint8_t>(byte);
    length |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) break;
  }
  // A length of 0 or above kMaxPacket fails before the payload is allocated.
  if (length < 1 || length > kMaxPacket) return step_error("bad packet length");
  std::string payload(length, '\0');
  if (auto r = read_exact(fd, payload.data(), payload.size(), deadline); !r) return std::unexpected(r.error());
  return payload;
}

// The JSON text of a status reply: after the packet id, a VarInt length and that many bytes.
Result<std::string_view> status_json_text(std::string_view payload) {
  // The reply must start with packet id 0x00; anything else, including an empty payload, is
  // invalid data.
  if (payload.empty() || payload[0] != 0x00) return fail(invalid_data("unexpected status packet"));
  std::uint32_t value = 0;
  std::size_t pos = 1;
  for (int i = 0;; ++i) {
    // Fails when five bytes pass without a final byte or the payload runs out mid-number.
    if (i == 5 || pos >= payload.size()) return fail(invalid_data("varint too long"));
    auto b = static_cast<std::uint8_t>(payload[pos++]);
    value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) break;
  }
  auto length = static_cast<std::int32_t>(value);
  // Read as signed, so a value with the top bit set counts as negative and is rejected, as is a
  // length past the payload's end; bytes after the text are ignored.
  if (length < 0 || static_cast<std::size_t>(length) > payload.size() - pos)
    return fail(invalid_data("truncated status json"));
  // A view into payload, which must stay alive while the text is parsed.
  return payload.substr(pos, static_cast<std::size_t>(length));
}

}  // namespace

Resolver system_resolver() {
  // Returns each address as numeric text, which resolve turns back into socket addresses with the
  // port; a failed lookup gives gai_strerror's message.
  return [](const std::string& host) -> std::expected<std::vector<std::string>, std::string> {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res); rc != 0) return std::unexpected(::gai_strerror(rc));
    std::vector<std::string> addresses;
    for (auto* ai = res; ai; ai = ai->ai_next) {
      char text[NI_MAXHOST];
      if (::getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
        addresses.emplace_back(text);
    }
    ::freeaddrinfo(res);
    return addresses;
  };
}

Result<PingResult> ping_server(std::string_view host_view, std::uint16_t port, std::chrono::milliseconds limit,
                               const Resolver& resolver) {
  const auto started = Clock::now();
  // The deadline is taken before resolving, so the limit covers the whole ping.
  const auto deadline = started + limit;
  const std::string host(host_view);
  auto unreachable = [&](const StepError& e) -> CoreError {
    if (e.timed_out) return error::Unreachable{fmt::format("ping {}:{} timed out", host, port)};
    return error::Unreachable{fmt::format("ping {}:{}: {}", host, port, e.message)};
  };

  auto addrs = resolve(host, port, deadline, resolver);
  if (!addrs) return fail(unreachable(addrs.error()));
  auto sock = connect_any(*addrs, deadline);
  if (!sock) return fail(unreachable(sock.error()));
  const int fd = sock->fd();
  // TCP_NODELAY sends the small packets without delay; a failure to set it is ignored.
  int one = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // Handshake and status request go in one write, the request being the one-byte packet 0x00.
  if (auto w = write_all(fd, handshake_packet(host, port) + frame(std::string_view("\x00", 1)), deadline); !w)
    return fail(unreachable(w.error()));
  auto reply = read_packet(fd, deadline);
  if (!reply) return fail(unreachable(reply.error()));
  auto text = status_json_text(*reply);
  if (!text) return fail(std::move(text.error()));
  auto status = read_status_json(*text);
  if (!status) return fail(json::to_core_error(status.error()));

  // The clock starts after the status reply, so the latency covers only the ping and its pong.
  const auto ping_sent = Clock::now();
  // Packet id 0x01 followed by eight zero bytes.
  if (auto w = write_all(fd, frame(std::string_view("\x01\0\0\0\0\0\0\0\0", 9)), deadline); !w)
    return fail(unreachable(w.error()));
  // The pong's content is not checked; any well-formed packet counts.
  if (auto pong = read_packet(fd, deadline); !pong) return fail(unreachable(pong.error()));
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ping_sent).count();

  PingResult out;
  // Clamped to the 32-bit range before narrowing.
  out.latency_ms = static_cast<std::uint32_t>(
      std::min<long long>(elapsed, std::numeric_limits<std::uint32_t>::max()));
  // players and version are optional in the status; when absent, online, max and version keep
  // PingResult's defaults.
  if (status->players) {
    out.online = status->players->online;
    out.max = status->players->max;
  }
  if (status->version) out.version = status->version->name;
  return out;
}

}  // namespace tess::server
