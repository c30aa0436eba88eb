/*
 * Exercises the Discord IPC layer: frame encoding and decoding, the list of candidate socket
 * paths, connecting, the handshake, SET_ACTIVITY requests and single-frame reads. The decoding
 * tests work on plain strings. The decoder takes a frame off the front of a string only when the
 * whole frame is there. The connection tests run against FakeDiscord or against raw Unix listeners
 * built here, and bounded turns a call that could hang into a failure. Each test has its own
 * temporary directory, so socket paths never clash.
 */
#include "presence/ipc.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "json/json.hpp"
#include "platform/discord_pipes.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "support/fake_discord.hpp"
#include "support/patience.hpp"
#include "support/temp_dir.hpp"

namespace tess::presence {
namespace {

using json::Value;
using test::discord_frame_bytes;
using test::DiscordFrame;
using test::FakeDiscord;

// Builds the eight-byte frame header by hand: the opcode and then the length, each as four bytes
// with the least significant byte first. The codec is therefore checked against a separate
// encoding. Example: header(1, 2) gives the bytes 01 00 00 00 02 00 00 00.
std::string header(std::uint32_t opcode, std::uint32_t length) {
  std::string out;
  for (std::uint32_t v : {opcode, length}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  return out;
}

// Connects to a single path and throws runtime_error with the error text, so a test that expects
// success fails loudly and can hold the DiscordIpc by value; stop, when given, is passed through
// to the connect.
DiscordIpc connect_to(const FakeDiscord&, const std::filesystem::path& path, const platform::WakeFlag* stop = nullptr) {
  auto ipc = connect_discord_pipe({path}, stop);
  if (!ipc) throw std::runtime_error(ipc.error().text);
  return std::move(*ipc);
}

TEST(IpcFrames, EncodesOpcodeLengthAndCompactSortedJson) {
  const std::string bytes =
      encode_ipc_frame(IpcOpcode::Frame, Value::object({{"nonce", "1"}, {"cmd", "X"}, {"args", Value::array({1})}}));
  // Keys come out sorted and without spaces, even though the object was built as nonce, cmd, args;
  // this text is 34 bytes, so the header carries length 34.
  const std::string text = R"({"args":[1],"cmd":"X","nonce":"1"})";
  EXPECT_EQ(bytes, header(1, static_cast<std::uint32_t>(text.size())) + text);
}

TEST(IpcFrames, DecodingNeedsWholeFramesAndRejectsBadOnes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> error;  // none: more input is needed
  };
  // Quoted, this string is a JSON payload of exactly 65536 bytes, the largest length the decoder
  // is expected to accept; 65537 is rejected below.
  const std::string big(65536 - 2, 'a');
  // With an error prefix, the decoder must reject the buffer as InvalidData; with none, it must
  // ask for more input. A header that claims 65537 bytes is rejected before any payload arrives,
  // while 65536 with one payload byte only waits; short header is 7 of the 8 header bytes.
  const std::vector<Case> cases = {
      {"short header", header(1, 2).substr(0, 7), std::nullopt},
      {"partial payload", header(1, 10) + "{}", std::nullopt},
      {"too long before its payload", header(1, 65537), "frame of 65537 bytes"},
      {"longest accepted, still arriving", header(1, 65536) + "\"", std::nullopt},
      {"opcode 5", header(5, 2) + "{}", "opcode 5"},
      {"not JSON", header(1, 3) + "{x}", "frame JSON: "},
      {"trailing text", header(1, 4) + "{} x", "frame JSON: "},
  };
  for (const auto& c : cases) {
    std::string buffer = c.bytes;
    auto decoded = decode_ipc_frame(buffer);
    if (c.error) {
      ASSERT_FALSE(decoded) << c.name;
      EXPECT_EQ(decoded.error().kind, IpcErrorKind::InvalidData) << c.name;
      EXPECT_TRUE(decoded.error().text.starts_with(*c.error)) << c.name << ": " << decoded.error().text;
    } else {
      ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().text;
      // Success with an empty optional is how the decoder says a frame is not complete yet; the
      // buffer must then be unchanged byte for byte, so later reads can append to it.
      EXPECT_FALSE(*decoded) << c.name;
      EXPECT_EQ(buffer, c.bytes) << c.name;
    }
  }

  // Opcode 3 with the 65536-byte payload decodes whole, and the decoder removes the frame from the
  // buffer, leaving it empty.
  std::string longest = header(3, 65536) + "\"" + big + "\"";
  auto frame = decode_ipc_frame(longest);
  ASSERT_TRUE(frame && *frame);
  EXPECT_EQ((*frame)->opcode, 3u);
  EXPECT_EQ((*frame)->payload, Value(big));
  EXPECT_TRUE(longest.empty());
}

TEST(IpcFrames, TwoFramesInOneBufferComeOneAfterTheOther) {
  // Two frames followed by one stray byte: each call takes one frame off the front, and the third
  // sees less than a header, so it asks for more and keeps that byte.
  std::string buffer = discord_frame_bytes(1, Value::object({{"a", 1}})) + discord_frame_bytes(3, Value(2)) + "\x01";
  auto first = decode_ipc_frame(buffer);
  auto second = decode_ipc_frame(buffer);
  auto third = decode_ipc_frame(buffer);
  ASSERT_TRUE(first && *first && second && *second && third);
  EXPECT_EQ((*first)->payload, Value::object({{"a", 1}}));
  EXPECT_EQ((*second)->opcode, 3u);
  EXPECT_EQ((*second)->payload, Value(2));
  EXPECT_FALSE(*third);
  EXPECT_EQ(buffer, "\x01");
}

TEST(DiscordPipeNames, TheRuntimeFolderWhenThereIsOneElseTheTemporaryFolderEachWithSandboxes) {
  // Gives discord_pipe_names a lookup backed by a map instead of the real environment, so each
  // call sees exactly the variables listed.
  const auto names_with = [](std::map<std::string, std::string> vars) {
    return platform::discord_pipe_names([vars](std::string_view name) -> std::optional<std::string> {
      const auto found = vars.find(std::string(name));
      return found == vars.end() ? std::nullopt : std::optional(found->second);
    });
  };
  const auto names = names_with({{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/var/tmp"}});
  ASSERT_EQ(names.size(), 30u);  // three places, ten numbers
  EXPECT_EQ(names[0], "/run/user/1000/discord-ipc-0");
  EXPECT_EQ(names[9], "/run/user/1000/discord-ipc-9");
  // Indices 0 to 9 are the numbered names directly in the base folder, index 10 starts the
  // app/com.discordapp.Discord folder, and the last entry lies under snap.discord.
  EXPECT_EQ(names[10], "/run/user/1000/app/com.discordapp.Discord/discord-ipc-0");
  EXPECT_EQ(names.back(), "/run/user/1000/snap.discord/discord-ipc-9");

  // A relative TMPDIR is skipped in favour of TMP. With no variables at all, the base falls back
  // to /tmp.
  EXPECT_EQ(names_with({{"TMPDIR", "relative/ignored"}, {"TMP", "/var/tmp"}}).front(),
            "/var/tmp/discord-ipc-0");
  const auto bare = names_with({});
  EXPECT_EQ(bare.front(), "/tmp/discord-ipc-0");
  EXPECT_EQ(bare.back(), "/tmp/snap.discord/discord-ipc-9");
}

// Binds a Unix stream socket at path and listens with the given backlog, throwing if either step
// fails. The path must fit in sun_path with room for the terminating null, which the zeroed
// address supplies.
platform::UniqueFd listen_on(const std::filesystem::path& path, int backlog) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), backlog) != 0) {
    throw std::runtime_error("cannot listen on " + path.string());
  }
  return fd;
}

// A listening socket whose queue is full: it never takes another connection.
struct StuckListener {
  // Listens with backlog 0, then opens nonblocking connections until connect fails, so the accept
  // queue is full and no further connect can complete.
  explicit StuckListener(const std::filesystem::path& path) : listener(listen_on(path, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    for (;;) {
      platform::UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
      queued.push_back(std::move(client));
    }
  }
  platform::UniqueFd listener;
  // Kept open for the listener's lifetime, since each one holds a slot in the accept queue.
  std::vector<platform::UniqueFd> queued;
};

// Runs `fn` on a thread of its own; none when it had not ended after a minute.
template <class F>
auto bounded(F fn) -> std::optional<decltype(fn())> {
  auto done = std::async(std::launch::async, std::move(fn));
  // On timeout the process ends at once with _Exit, because the future's destructor would
  // otherwise block on the still-running thread and the test could never finish.
  if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    std::fprintf(stderr, "still running after a minute: the test cannot end\n");
    std::_Exit(1);
  }
  return done.get();
}

TEST(DiscordConnect, AClientThatNeverTakesTheConnectionTimesOutOrIsStopped) {
  test::TempDir dir;
  StuckListener stuck(dir / "discord-ipc-0");
  // With the queue full the connect can never complete, so connect_discord_pipe is expected to
  // give up by itself with TimedOut.
  auto timed_out = bounded([&] { return connect_discord_pipe({dir / "discord-ipc-0"}, nullptr); });
  ASSERT_FALSE(*timed_out);
  EXPECT_EQ(timed_out->error().kind, IpcErrorKind::TimedOut);

  platform::WakeFlag stop;
  // The flag is raised before the call, so the connect is expected to end with Stopped even with
  // two paths to try.
  stop.raise();
  auto stopped = bounded([&] {
    return connect_discord_pipe({dir / "discord-ipc-0", dir / "discord-ipc-1"}, &stop);
  });
  ASSERT_FALSE(*stopped);
  EXPECT_EQ(stopped->error().kind, IpcErrorKind::Stopped);
}

TEST(DiscordConnect, ASocketOfAnotherUserIsPassedOver) {
  // Only root can switch the child to another uid, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "serving a socket as another user needs root";
  test::TempDir dir;
  // The child, running as uid 65534, must create its socket in this directory, so the directory is
  // opened to everyone.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const std::filesystem::path path = dir / "discord-ipc-0";
  // The pipe lets the parent wait until the child is listening before it connects, so the connect
  // does not race the bind.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // nobody's Discord: it listens and waits to be killed
    // Group first, then user: once the uid is dropped, the process may no longer change its group.
    // Either failure ends the child with status 1.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(1);
    // The listener stays open while pause holds the child until the parent kills it.
    const platform::UniqueFd listener = listen_on(path, 4);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  // Results are only recorded here and asserted after kill and waitpid, so a failed check cannot
  // return early and leave the child running.
  const bool listening = ::read(ready[0], &byte, 1) == 1;
  auto refused = connect_discord_pipe({path}, nullptr);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(listening);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, IpcErrorKind::Os);
  // The connector is expected to check who serves the socket and report the other uid as an Os
  // error naming the path.
  EXPECT_EQ(refused.error().text, path.string() + ": served by another user (uid 65534)");
}

TEST(DiscordConnect, SkipsAMissingPipeAndReportsTheLastFailure) {
  test::TempDir dir;
  // Only discord-ipc-1 exists, so a connector whose runtime folder is this directory must skip the
  // missing discord-ipc-0 and reach it.
  FakeDiscord discord(dir / "discord-ipc-1");
  const platform::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_RUNTIME_DIR") return dir.path().string();
    return std::nullopt;
  };
  auto ipc = discord_ipc_connector(env)(nullptr);
  ASSERT_TRUE(ipc) << ipc.error().text;
  EXPECT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.connections() == 1; }));

  // When every path fails, the error is that of the last path tried, here ENOENT for
  // discord-ipc-2.
  auto none = connect_discord_pipe({dir / "discord-ipc-0", dir / "discord-ipc-2"}, nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, IpcErrorKind::Os);
  EXPECT_EQ(none.error().text, (dir / "discord-ipc-2").string() + ": " + platform::os_error_text(ENOENT));
}

TEST(DiscordHandshake, SendsTheApplicationIdAndAcceptsReadyAfterAnsweringPings) {
  test::TempDir dir;
  FakeDiscord discord(dir / "discord-ipc-0");
  // The handshake frame (opcode 0) is answered by a PING carrying {t:7} ahead of the usual reply.
  // discord_handshake must therefore send a PONG (opcode 4) with that payload before it accepts
  // the ready answer. Other frames get no reply.
  discord.set_responder([](const DiscordFrame& got) -> std::string {
    if (got.opcode != 0) return {};
    return discord_frame_bytes(3, Value::object({{"t", 7}})) + FakeDiscord::default_answer(got);
  });
  DiscordIpc ipc = connect_to(discord, dir / "discord-ipc-0");
  ASSERT_TRUE(discord_handshake(ipc, "123456789012345678"));
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.received().size() == 2; }));
  const auto got = discord.received();
  EXPECT_EQ(got[0].opcode, 0u);
  // The handshake payload holds client_id as a string and v set to 1.
  EXPECT_EQ(json::write_compact(got[0].payload), R"({"client_id":"123456789012345678","v":1})");
  EXPECT_EQ(got[1].opcode, 4u);
  EXPECT_EQ(got[1].payload, Value::object({{"t", 7}}));
}

TEST(DiscordHandshake, AnythingButReadyIsARefusal) {
  test::TempDir dir;
  FakeDiscord discord(dir / "discord-ipc-0");
  // Every frame gets an ERROR event on opcode 1; the whole payload, written compact, is expected
  // in the refusal text.
  discord.set_responder([](const DiscordFrame&) {
    return discord_frame_bytes(1, Value::object({{"data", Value::object({{"code", 4000}})}, {"evt", "ERROR"}}));
  });
  DiscordIpc ipc = connect_to(discord, dir / "discord-ipc-0");
  auto result = discord_handshake(ipc, "1");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, IpcErrorKind::InvalidData);
  EXPECT_EQ(result.error().text, R"(handshake refused: {"data":{"code":4000},"evt":"ERROR"})");
}

TEST(DiscordHandshake, SilenceTimesOutAndTheStopFlagEndsTheWaitEarly) {
  test::TempDir dir;
  FakeDiscord discord(dir / "discord-ipc-0");
  // The fake never answers, so the first handshake can only end through its own timeout.
  discord.set_responder([](const DiscordFrame&) { return std::string(); });

  DiscordIpc silent = connect_to(discord, dir / "discord-ipc-0");
  auto timed_out = discord_handshake(silent, "1");
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().kind, IpcErrorKind::TimedOut);
  EXPECT_EQ(timed_out.error().text, "Discord did not answer");

  platform::WakeFlag stop;
  DiscordIpc stopped = connect_to(discord, dir / "discord-ipc-0", &stop);
  // The flag goes up only once the fake has received two frames, that is, after this second
  // handshake has been sent and is waiting for an answer.
  std::thread stopper([&] {
    discord.wait_until([](const FakeDiscord& d) { return d.received().size() == 2; });
    stop.raise();
  });
  auto result = discord_handshake(stopped, "1");
  stopper.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, IpcErrorKind::Stopped);
}

// A peer that answers a connection with PING frames as fast as the socket takes them, and reads (and
// drops) whatever it is sent, until the connection closes.
class PingFlood {
 public:
  // Backlog 1 serves the single connection the test makes. The server thread accepts it and starts
  // a reader that drains everything the client sends, so the client's PONG writes do not stall. It
  // then sends a block of PINGs again and again until send fails, and shuts the socket down
  // afterwards.
  explicit PingFlood(const std::filesystem::path& path) : listener_(listen_on(path, 1)) {
    server_ = std::jthread([this] {
      platform::UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      std::jthread drain([fd = peer.get()] {
        char scratch[4096];
        while (::read(fd, scratch, sizeof scratch) > 0) {
        }
      });
      // PINGs are packed into one buffer of at least 65536 bytes, so each send fills the socket as
      // far as it will take data.
      std::string pings;
      while (pings.size() < 65536) pings += discord_frame_bytes(3, Value::object({{"t", 1}}));
      while (::send(peer.get(), pings.data(), pings.size(), MSG_NOSIGNAL) > 0) {
      }
      ::shutdown(peer.get(), SHUT_RDWR);
    });
  }

 private:
  platform::UniqueFd listener_;
  // Declared after listener_, so it is joined before the listener closes; the flood ends once the
  // client side closes and send fails.
  std::jthread server_;
};

TEST(DiscordHandshake, APeerThatKeepsPingingCannotHoldItPastTheAnswerTime) {
  test::TempDir dir;
  PingFlood flood(dir / "discord-ipc-0");
  // Every PING gets answered, yet the handshake is expected to end with TimedOut: the answer time
  // bounds the whole wait, so a steady stream of frames cannot extend it.
  auto result = bounded([&] {
    auto ipc = connect_discord_pipe({dir / "discord-ipc-0"}, nullptr);
    // Turns a failed connect into the handshake's result type, so the lambda has a single return
    // type.
    if (!ipc) return IpcResult<void>(std::unexpected(ipc.error()));
    return discord_handshake(*ipc, "1");
  });
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().kind, IpcErrorKind::TimedOut);
}

TEST(DiscordActivity, RequestCarriesActivityPidAndCountingNonce) {
  test::TempDir dir;
  FakeDiscord discord(dir / "discord-ipc-0");
  DiscordIpc ipc = connect_to(discord, dir / "discord-ipc-0");
  ASSERT_TRUE(discord_handshake(ipc, "1"));
  const Value activity = Value::object({{"type", 0}, {"details", "Dans le launcher"}});
  ASSERT_TRUE(set_discord_activity(ipc, activity));
  ASSERT_TRUE(set_discord_activity(ipc, activity));
  const auto requests = discord.activity_requests();
  ASSERT_EQ(requests.size(), 2u);
  // Compact JSON with sorted keys, where args holds the activity and this process's pid; the
  // doubled braces are fmt's escape for literal braces.
  EXPECT_EQ(json::write_compact(requests[0]),
            fmt::format(R"({{"args":{{"activity":{{"details":"Dans le launcher","type":0}},"pid":{}}},)"
                        R"("cmd":"SET_ACTIVITY","nonce":"1"}})",
                        platform::own_process_id()));
  // Each request on the connection takes the next nonce, written as a string, so the second one is
  // 2.
  EXPECT_EQ(*requests[1].find("nonce"), Value("2"));
}

TEST(DiscordActivity, OnlyTheAnswerWithTheRequestNonceDecides) {
  test::TempDir dir;
  FakeDiscord discord(dir / "discord-ipc-0");
  DiscordIpc ipc = connect_to(discord, dir / "discord-ipc-0");
  ASSERT_TRUE(discord_handshake(ipc, "1"));

  struct Case {
    const char* name;
    Value answer;
    std::optional<std::string> refusal;
  };
  // An ERROR without data is reported with null as the refusal text.
  const std::vector<Case> cases = {
      {"error without data", Value::object({{"evt", "ERROR"}}), "SET_ACTIVITY refused: null"},
      {"error with data", Value::object({{"data", Value::object({{"message", "no"}})}, {"evt", "ERROR"}}),
       R"(SET_ACTIVITY refused: {"message":"no"})"},
      {"plain answer", Value::object({{"evt", nullptr}}), std::nullopt},
  };
  for (const auto& c : cases) {
    // For each SET_ACTIVITY (opcode 1) the fake sends three frames: an ERROR with a foreign nonce,
    // a PING, and then the case's answer with the request's nonce. Only that last frame may decide
    // the result. The stray ERROR must be passed over and the PING answered along the way.
    discord.set_responder([&c](const DiscordFrame& got) -> std::string {
      if (got.opcode != 1) return {};  // the pong to our ping
      Value right = c.answer;
      right["nonce"] = *got.payload.find("nonce");
      return discord_frame_bytes(1, Value::object({{"evt", "ERROR"}, {"nonce", "999"}})) +
             discord_frame_bytes(3, Value::object({})) + discord_frame_bytes(1, right);
    });
    auto result = set_discord_activity(ipc, Value::object({{"type", 0}}));
    if (c.refusal) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().kind, IpcErrorKind::Refused) << c.name;
      EXPECT_EQ(result.error().text, *c.refusal) << c.name;
    } else {
      EXPECT_TRUE(result) << c.name << ": " << result.error().text;
    }
  }
}

TEST(DiscordRead, CloseFrameAndEndOfStreamBreakTheConnection) {
  test::TempDir dir;
  // Each read gets a fresh deadline test::kPatience ahead, so no read can hang the test.
  const auto deadline = [] { return std::chrono::steady_clock::now() + test::kPatience; };
  {
    FakeDiscord discord(dir / "discord-ipc-0");
    DiscordIpc ipc = connect_to(discord, dir / "discord-ipc-0");
    ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.connections() == 1; }));
    // A PING and then a CLOSE (opcode 2), sent in one write. The first read returns the PING, and
    // the second turns the CLOSE into Aborted with its payload in the text.
    discord.send_raw(discord_frame_bytes(3, Value(1)) +
                     discord_frame_bytes(2, Value::object({{"message", "bye"}, {"code", 1000}})));
    auto ping = read_ipc_frame(ipc, deadline());
    ASSERT_TRUE(ping) << ping.error().text;
    EXPECT_EQ(ping->opcode, 3u);
    auto closed = read_ipc_frame(ipc, deadline());
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().kind, IpcErrorKind::Aborted);
    EXPECT_EQ(closed.error().text, R"(Discord closed the connection: {"code":1000,"message":"bye"})");
  }
  // ipc lives outside the block, so the fake server is destroyed while the connection is still
  // open; the read afterwards meets end of stream and must report Ended.
  std::optional<DiscordIpc> ipc;
  {
    FakeDiscord discord(dir / "discord-ipc-0");
    ipc = connect_to(discord, dir / "discord-ipc-0");
    ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.connections() == 1; }));
  }
  auto ended = read_ipc_frame(*ipc, deadline());
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().kind, IpcErrorKind::Ended);
  EXPECT_EQ(ended.error().text, "Discord closed the connection");
}

TEST(DiscordRead, ArrivedFrameNeverWaitsForTheRestOfAFrame) {
  test::TempDir dir;
  FakeDiscord discord(dir / "discord-ipc-0");
  DiscordIpc ipc = connect_to(discord, dir / "discord-ipc-0");
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.connections() == 1; }));

  // Nothing has been sent yet, so the call returns at once with an empty result instead of
  // waiting.
  auto nothing = read_arrived_frame(ipc);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);

  const std::string frame = discord_frame_bytes(3, Value::object({{"x", 1}}));
  // The first 10 bytes are the whole header plus two payload bytes; waiting until the pipe is
  // readable makes sure the call really sees them.
  discord.send_raw(frame.substr(0, 10));
  ASSERT_TRUE(ipc.pipe.wait(nullptr, std::chrono::steady_clock::now() + test::kPatience).readable);
  auto partial = read_arrived_frame(ipc);
  ASSERT_TRUE(partial);
  EXPECT_FALSE(*partial);
  // The partial frame is held back inside ipc, but no whole frame is buffered, so this reports
  // false.
  EXPECT_FALSE(ipc_frame_buffered(ipc));

  // The rest completes the frame, and the next call returns it without any further wait.
  discord.send_raw(frame.substr(10));
  ASSERT_TRUE(ipc.pipe.wait(nullptr, std::chrono::steady_clock::now() + test::kPatience).readable);
  auto whole = read_arrived_frame(ipc);
  ASSERT_TRUE(whole && *whole);
  EXPECT_EQ((*whole)->payload, Value::object({{"x", 1}}));
}

}  // namespace
}  // namespace tess::presence
