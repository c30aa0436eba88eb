/*
 * Tests ping_server and ping_mode by playing the server side of the status exchange over real
 * loopback sockets. ScriptedServer listens on a free port and runs a script on one accepted
 * connection. The script reads the launcher's length-prefixed frames through Peer and answers with
 * frames built by varint, frame and status_payload, in a fixed order: handshake, status request,
 * status reply, ping, pong. Each test calls the launcher inside the server's scope, so the server
 * thread has been joined and its records are complete before they are checked.
 */
#include "server/ping.hpp"

#include "server/commands.hpp"
#include "support/patience.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/core.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace tess::server {
namespace {

using namespace std::chrono_literals;

// The server side of one connection, driven by a test's script.
class Peer {
 public:
  // Does not own the socket: ScriptedServer closes it after the script returns.
  explicit Peer(int fd) : fd_(fd) {}

  // One frame as the launcher sent it: its payload, or empty when the stream ended first.
  std::string read_frame() {
    // Reads the length as a varint of up to five bytes, seven bits per byte with the low group
    // first. A clear top bit ends it, and the fifth byte ends it whatever its top bit.
    std::uint32_t len = 0;
    for (int i = 0; i < 5; ++i) {
      unsigned char b = 0;
      if (::recv(fd_, &b, 1, MSG_WAITALL) != 1) return {};
      // At i = 4 the shift is 28, so the uint32 keeps only the low four bits of that group.
      len |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) break;
    }
    std::string out(len, '\0');
    // MSG_WAITALL makes recv wait for the whole payload; a short read means the stream closed.
    if (len && ::recv(fd_, out.data(), len, MSG_WAITALL) != static_cast<ssize_t>(len)) return {};
    return out;
  }
  // MSG_NOSIGNAL stops a send to a closed connection from raising SIGPIPE; send failures are
  // ignored.
  void send(std::string_view bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Waits for the launcher to drop the connection.
  void hold() {
    char c;
    // recv returns 0 once the launcher closes and a negative value on error; either one ends the
    // wait.
    while (::recv(fd_, &c, 1, 0) > 0) {
    }
  }

 private:
  int fd_;
};

// A TCP server on 127.0.0.1 that runs a script on the first connection and records what it received.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<void(Peer&)> script) {
    // Binds loopback with port 0 from the zeroed address, so the system picks a free port, which
    // getsockname then reads back.
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listen_fd_, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, script = std::move(script)] {
      pollfd p{listen_fd_, POLLIN, 0};
      // Waits at most test::kPatience for the launcher to connect; with no connection, the thread
      // ends without running the script.
      if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(test::kPatience).count())) <= 0) return;
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      Peer peer(fd);
      // Only the first connection is accepted; any later connect stays in the backlog unserved.
      script(peer);
      ::close(fd);
    });
  }
  ~ScriptedServer() {
    // Joins before closing the listener, so the destructor waits for the script to finish. A
    // script that holds returns only once the launcher drops the connection.
    thread_.join();
    ::close(listen_fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Seven bits per byte, low group first, with the top bit set on every byte but the last: 300
// becomes 0xAC 0x02.
std::string varint(std::uint32_t v) {
  std::string out;
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
  return out;
}

// A payload preceded by its length as a varint.
std::string frame(std::string_view payload) { return varint(static_cast<std::uint32_t>(payload.size())) + std::string(payload); }

// A status reply: packet id 0, then the JSON's length as a varint, then the JSON.
std::string status_payload(std::string_view json) {
  return std::string(1, '\0') + varint(static_cast<std::uint32_t>(json.size())) + std::string(json);
}

std::string fixture_status() {
  std::ifstream in(std::string(TESS_FIXTURES_DIR) + "/ping/status_response.json", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Answers the status request with `json`, then the ping with a pong; records the handshake and the ping.
struct HappyServer {
  std::string handshake, request, ping;
  // With split, the reply goes out one byte at a time with a 1 ms pause between bytes, so the
  // launcher must assemble it from many reads. The pong echoes the ping payload, and then the
  // script holds until the launcher closes.
  std::function<void(Peer&)> script(std::string json, bool split = false) {
    return [this, json = std::move(json), split](Peer& p) {
      handshake = p.read_frame();
      request = p.read_frame();
      auto reply = frame(status_payload(json));
      if (split) {
        for (char c : reply) {
          p.send(std::string_view(&c, 1));
          std::this_thread::sleep_for(1ms);
        }
      } else {
        p.send(reply);
      }
      ping = p.read_frame();
      p.send(frame(ping));
      p.hold();
    };
  }
};

TEST(Ping, ReadsTheRealStatusAndSendsTheExactPackets) {
  HappyServer h;
  std::uint16_t port = 0;
  // Starts as a failure, so a success can only come from ping_server.
  Result<PingResult> r = fail(error::Cancelled{});
  {
    ScriptedServer s(h.script(fixture_status()));
    port = s.port();
    r = ping_server("127.0.0.1", port, test::kPatience);
  }
  ASSERT_TRUE(r) << core_error_display(r.error());
  EXPECT_EQ(r->online, 0u);
  EXPECT_EQ(r->max, 2023u);
  EXPECT_TRUE(r->version.starts_with("Waterfall 1.8.x"));

  // Expected handshake: packet id 0, a fixed five-byte varint, the host with its varint length,
  // the port high byte first, then a final 1.
  std::string expected = std::string(1, '\0') + "\xFF\xFF\xFF\xFF\x0F" + varint(9) + "127.0.0.1";
  expected.push_back(static_cast<char>(port >> 8));
  expected.push_back(static_cast<char>(port & 0xFF));
  expected.push_back(1);
  EXPECT_EQ(h.handshake, expected);
  // The status request is an empty packet: just id 0.
  EXPECT_EQ(h.request, std::string(1, '\0'));
  // Ping packet id 1 followed by an eight-byte payload of zeros.
  EXPECT_EQ(h.ping, std::string("\x01\0\0\0\0\0\0\0\0", 9));
}

TEST(Ping, ReadsAReplySentOneByteAtATimeAndFillsMissingParts) {
  struct Case {
    std::string json;
    PingResult expected;
  };
  // Missing or null players and version give zeros and an empty version. Latency is not compared
  // because it varies.
  const Case cases[] = {
      {R"({"players":{"online":3,"max":20,"sample":[]},"version":{"name":"1.20.4","protocol":765}})",
       {3, 20, 0, "1.20.4"}},
      {R"({"description":"hi"})", {0, 0, 0, ""}},
      {R"({"players":null,"version":null})", {0, 0, 0, ""}},
  };
  for (const auto& c : cases) {
    HappyServer h;
    ScriptedServer s(h.script(c.json, true));
    auto r = ping_server("127.0.0.1", s.port(), test::kPatience);
    ASSERT_TRUE(r) << c.json << ": " << core_error_display(r.error());
    EXPECT_EQ(r->online, c.expected.online) << c.json;
    EXPECT_EQ(r->max, c.expected.max) << c.json;
    EXPECT_EQ(r->version, c.expected.version) << c.json;
  }
}

// A length's fifth byte ends it even with its top bit set; the groups above 32 bits are lost.
std::string five_byte_length(std::uint32_t small) {
  // small must be below 0x80 because it fills only the first seven-bit group; the three 0x80 bytes
  // carry zero groups with the continuation bit set.
  return std::string{static_cast<char>(0x80 | small), '\x80', '\x80', '\x80', static_cast<char>(0xF0)};
}

TEST(Ping, ReadsFiveByteLengthsAndTimesTheRoundTripOfThePing) {
  const std::string json = R"({"players":{"online":2,"max":9},"version":{"name":"1.21"}})";
  std::string status = status_payload(json);
  // Guards that precondition for the status size.
  ASSERT_LT(status.size(), 0x80u);
  Result<PingResult> r = fail(error::Cancelled{});
  {
    ScriptedServer s([&](Peer& p) {
      p.read_frame();
      p.read_frame();
      p.send(five_byte_length(static_cast<std::uint32_t>(status.size())) + status);
      auto ping = p.read_frame();
      // Holding the pong back 40 ms gives the measured latency a lower bound.
      std::this_thread::sleep_for(40ms);
      p.send(five_byte_length(static_cast<std::uint32_t>(ping.size())) + ping);
      p.hold();
    });
    r = ping_server("127.0.0.1", s.port(), test::kPatience);
  }
  ASSERT_TRUE(r) << core_error_display(r.error());
  EXPECT_EQ(r->online, 2u);
  EXPECT_EQ(r->max, 9u);
  EXPECT_EQ(r->version, "1.21");
  // The server held the pong back for 40 ms: the measured trip cannot be shorter.
  EXPECT_GE(r->latency_ms, 40u);
}

TEST(Ping, WritesTheResultWithItsKeysInOrder) {
  // The written keys follow the field order, with the latency written as latencyMs.
  EXPECT_EQ(json::write_compact(PingResult{1, 2, 3, "v"}), R"({"online":1,"max":2,"latencyMs":3,"version":"v"})");
}

// Replies that fail the exchange: what the server sends after the handshake and request, and the error.
TEST(Ping, MapsBadRepliesToTheirErrors) {
  struct Case {
    const char* name;
    std::string reply;
    bool network;  // Unreachable rather than InvalidData
    std::string suffix;
  };
  // Its varint takes four bytes, and the launcher rejects the length as too large.
  const std::string big_length = varint(2097153);
  // Length and framing faults are Unreachable, with exactly the given suffix after the host and
  // port. Faults inside a well-framed status packet are InvalidData, whose text only has to
  // contain the suffix.
  const Case cases[] = {
      {"zero length", varint(0), true, ": bad packet length"},
      {"oversized length", big_length, true, ": bad packet length"},
      {"early close", varint(10) + "abc", true, ": early eof"},
      {"wrong packet id", frame(std::string("\x01\x02{}", 4)), false, "unexpected status packet"},
      {"json longer than payload", frame(std::string(1, '\0') + varint(50) + "{}"), false,
       "truncated status json"},
      {"negative json length", frame(std::string(1, '\0') + "\xFF\xFF\xFF\xFF\x0F{}"), false,
       "truncated status json"},
      {"unended json length", frame(std::string(1, '\0') + "\x80\x80"), false, "varint too long"},
      {"json length of six bytes", frame(std::string(1, '\0') + "\x80\x80\x80\x80\x80\x00{}"), false,
       "varint too long"},
      {"length whose five groups overflow", "\xFF\xFF\xFF\xFF\xFF", true, ": bad packet length"},
      {"closed before any reply", "", true, ": early eof"},
      {"closed inside the length", "\x85", true, ": early eof"},
      {"players without max", frame(status_payload(R"({"players":{"online":1}})")), false, "max"},
  };
  for (const auto& c : cases) {
    std::uint16_t port = 0;
    Result<PingResult> r = fail(error::Cancelled{});
    {
      // The script sends its bytes and returns, which closes the connection; the early eof cases
      // rely on that.
      ScriptedServer s([&](Peer& p) {
        p.read_frame();
        p.read_frame();
        p.send(c.reply);
      });
      port = s.port();
      r = ping_server("127.0.0.1", port, test::kPatience);
    }
    ASSERT_FALSE(r) << c.name;
    // network picks which error kind the case expects, and whether the text must match exactly or
    // only contain the suffix.
    if (c.network) {
      ASSERT_TRUE(r.error().is<error::Unreachable>()) << c.name << ": " << core_error_debug(r.error());
      EXPECT_EQ(r.error().get_if<error::Unreachable>()->text, fmt::format("ping 127.0.0.1:{}{}", port, c.suffix))
          << c.name;
      EXPECT_STREQ(error_code(r.error()), "network");
    } else {
      ASSERT_TRUE(r.error().is<error::InvalidData>()) << c.name << ": " << core_error_debug(r.error());
      EXPECT_NE(r.error().get_if<error::InvalidData>()->text.find(c.suffix), std::string::npos)
          << c.name << ": " << r.error().get_if<error::InvalidData>()->text;
      EXPECT_STREQ(error_code(r.error()), "invalid_data");
    }
  }
}

// Both scripts keep the connection open until the launcher gives up, so the 300 ms deadline has to
// cover the whole exchange, not each read.
TEST(Ping, GivesUpOnASilentServerAtTheDeadline) {
  // Silent before the status, then silent before the pong: the one deadline covers both.
  const std::function<void(Peer&)> scripts[] = {
      [](Peer& p) { p.hold(); },
      [](Peer& p) {
        p.read_frame();
        p.read_frame();
        p.send(frame(status_payload("{}")));
        p.hold();
      },
  };
  for (const auto& script : scripts) {
    std::uint16_t port = 0;
    Result<PingResult> r = fail(error::Cancelled{});
    {
      ScriptedServer s(script);
      port = s.port();
      r = ping_server("127.0.0.1", port, 300ms);
    }
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().is<error::Unreachable>());
    // The timeout message carries the host and port and nothing else.
    EXPECT_EQ(r.error().get_if<error::Unreachable>()->text, fmt::format("ping 127.0.0.1:{} timed out", port));
  }
}

TEST(Ping, ReportsARefusedConnection) {
  // A port that was just free: bind, read it, close.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding port 0 and closing at once gives a port that was free a moment ago, so the connect is
  // expected to be refused.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  const auto port = ntohs(a.sin_port);

  auto r = ping_server("127.0.0.1", port, 2s);
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().is<error::Unreachable>());
  // Only the prefix is checked; the rest holds the system's own error text.
  EXPECT_TRUE(r.error().get_if<error::Unreachable>()->text.starts_with(fmt::format("ping 127.0.0.1:{}: ", port)));
}

// A resolver that answers every name with `addresses` (or fails with `error`).
Resolver resolving_to(std::vector<std::string> addresses, std::string error = {}) {
  // Ignores the name it is given; a non-empty error takes precedence over the addresses.
  return [addresses, error](const std::string&) -> std::expected<std::vector<std::string>, std::string> {
    if (!error.empty()) return std::unexpected(error);
    return addresses;
  };
}

TEST(Ping, TriesTheResolvedAddressesInTurnAndShakesHandsWithTheNameAsGiven) {
  // The server listens on IPv4 loopback only, so the IPv6 loopback address refuses first.
  HappyServer h;
  std::uint16_t port = 0;
  Result<PingResult> r = fail(error::Cancelled{});
  {
    ScriptedServer s(h.script(R"({"players":{"online":7,"max":50},"version":{"name":"1.21.1"}})"));
    port = s.port();
    r = ping_server("mc.tessaly.invalid", port, test::kPatience, resolving_to({"::1", "not an address", "127.0.0.1"}));
  }
  ASSERT_TRUE(r) << core_error_display(r.error());
  EXPECT_EQ(r->online, 7u);
  EXPECT_EQ(r->version, "1.21.1");
  // Offset 6 skips the packet id and the five-byte varint. The 19 bytes cover the one-byte length
  // 18 and the name, which is the name as given, not the address used.
  EXPECT_EQ(h.handshake.substr(6, 1 + 18), varint(18) + "mc.tessaly.invalid");
}

TEST(Ping, ReportsWhatTheResolverGaveOrDidNotGive) {
  // An empty list gets its own message; a resolver error is passed through after the host and
  // port.
  const std::pair<Resolver, std::string> cases[] = {
      {resolving_to({}), "ping mc.tessaly.invalid:25565: could not resolve to any address"},
      {resolving_to({}, "Name or service not known"), "ping mc.tessaly.invalid:25565: Name or service not known"},
  };
  for (const auto& [resolver, text] : cases) {
    auto r = ping_server("mc.tessaly.invalid", 25565, 2s, resolver);
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().is<error::Unreachable>());
    EXPECT_EQ(r.error().get_if<error::Unreachable>()->text, text);
  }
}

TEST(Ping, TheSystemResolverGivesNumericAddresses) {
  auto addresses = system_resolver()("localhost");
  ASSERT_TRUE(addresses) << addresses.error();
  ASSERT_FALSE(addresses->empty());
  // Each result is a numeric loopback address, not a name.
  for (const auto& a : *addresses) EXPECT_TRUE(a == "127.0.0.1" || a == "::1") << a;
  // A .invalid name must fail to resolve.
  EXPECT_FALSE(system_resolver()("no-such-host.invalid"));
}

TEST(Ping, TheModesServerIsPingedAtItsCatalogAddress) {
  HappyServer h;
  Result<PingResult> r = fail(error::Cancelled{});
  {
    ScriptedServer s(h.script(R"({"players":{"online":1,"max":2},"version":{"name":"v"}})"));
    modes::GameMode mode;
    mode.id = "skyblock";
    // ping_mode takes the host and port from the mode's server field.
    mode.server = {"127.0.0.1", s.port()};
    r = ping_mode(mode);
  }
  ASSERT_TRUE(r) << core_error_display(r.error());
  // Latency is replaced by 0 because it varies from run to run.
  EXPECT_EQ(json::write_compact(PingResult{r->online, r->max, 0, r->version}),
            R"({"online":1,"max":2,"latencyMs":0,"version":"v"})");
}

}  // namespace
}  // namespace tess::server
