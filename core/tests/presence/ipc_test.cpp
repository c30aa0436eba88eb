#include "presence/ipc.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "json/json.hpp"
#include "platform/discord_pipes.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "support/fake_discord.hpp"
#include "support/temp_dir.hpp"

namespace tess::presence {
namespace {

using json::Value;
using test::discord_frame_bytes;
using test::DiscordFrame;
using test::FakeDiscord;

std::string header(std::uint32_t opcode, std::uint32_t length) {
  std::string out;
  for (std::uint32_t v : {opcode, length}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  return out;
}

DiscordIpc connect_to(const FakeDiscord&, const std::filesystem::path& path, const platform::WakeFlag* stop = nullptr) {
  auto ipc = connect_discord_pipe({path}, stop);
  if (!ipc) throw std::runtime_error(ipc.error().text);
  return std::move(*ipc);
}

TEST(IpcFrames, EncodesOpcodeLengthAndCompactSortedJson) {
  const std::string bytes =
      encode_ipc_frame(IpcOpcode::Frame, Value::object({{"nonce", "1"}, {"cmd", "X"}, {"args", Value::array({1})}}));
  const std::string text = R"({"args":[1],"cmd":"X","nonce":"1"})";
  EXPECT_EQ(bytes, header(1, static_cast<std::uint32_t>(text.size())) + text);
}

TEST(IpcFrames, DecodingNeedsWholeFramesAndRejectsBadOnes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> error;  // none: more input is needed
  };
  const std::string big(65536 - 2, 'a');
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
      EXPECT_FALSE(*decoded) << c.name;
      EXPECT_EQ(buffer, c.bytes) << c.name;
    }
  }

  std::string longest = header(3, 65536) + "\"" + big + "\"";
  auto frame = decode_ipc_frame(longest);
  ASSERT_TRUE(frame && *frame);
  EXPECT_EQ((*frame)->opcode, 3u);
  EXPECT_EQ((*frame)->payload, Value(big));
  EXPECT_TRUE(longest.empty());
}

TEST(IpcFrames, TwoFramesInOneBufferComeOneAfterTheOther) {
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

TEST(DiscordPipeNames, RuntimeFolderFirstThenTemporaryFoldersEachWithSandboxes) {
  const platform::EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_RUNTIME_DIR") return "/run/user/1000";
    if (name == "TMPDIR") return "relative/ignored";
    if (name == "TMP") return "/tmp";
    return std::nullopt;
  };
  const auto names = platform::discord_pipe_names(env);
  ASSERT_EQ(names.size(), 60u);  // two folders, three places in each, ten numbers
  EXPECT_EQ(names[0], "/run/user/1000/discord-ipc-0");
  EXPECT_EQ(names[9], "/run/user/1000/discord-ipc-9");
  EXPECT_EQ(names[10], "/run/user/1000/app/com.discordapp.Discord/discord-ipc-0");
  EXPECT_EQ(names[20], "/run/user/1000/snap.discord/discord-ipc-0");
  EXPECT_EQ(names[30], "/tmp/discord-ipc-0");
  EXPECT_EQ(names.back(), "/tmp/snap.discord/discord-ipc-9");
}

TEST(DiscordConnect, SkipsAMissingPipeAndReportsTheLastFailure) {
  test::TempDir dir;
  FakeDiscord discord(dir / "discord-ipc-1");
  const platform::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_RUNTIME_DIR") return dir.path().string();
    return std::nullopt;
  };
  auto ipc = discord_ipc_connector(env)(nullptr);
  ASSERT_TRUE(ipc) << ipc.error().text;
  EXPECT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.connections() == 1; }));

  auto none = connect_discord_pipe({dir / "discord-ipc-0", dir / "discord-ipc-2"}, nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, IpcErrorKind::Os);
  EXPECT_EQ(none.error().text, (dir / "discord-ipc-2").string() + ": " + platform::os_error_text(ENOENT));
}

TEST(DiscordHandshake, SendsTheApplicationIdAndAcceptsReadyAfterAnsweringPings) {
  test::TempDir dir;
  FakeDiscord discord(dir / "discord-ipc-0");
  discord.set_responder([](const DiscordFrame& got) -> std::string {
    if (got.opcode != 0) return {};
    return discord_frame_bytes(3, Value::object({{"t", 7}})) + FakeDiscord::default_answer(got);
  });
  DiscordIpc ipc = connect_to(discord, dir / "discord-ipc-0");
  ASSERT_TRUE(discord_handshake(ipc, "123456789012345678"));
  ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.received().size() == 2; }));
  const auto got = discord.received();
  EXPECT_EQ(got[0].opcode, 0u);
  EXPECT_EQ(json::write_compact(got[0].payload), R"({"client_id":"123456789012345678","v":1})");
  EXPECT_EQ(got[1].opcode, 4u);
  EXPECT_EQ(got[1].payload, Value::object({{"t", 7}}));
}

TEST(DiscordHandshake, AnythingButReadyIsARefusal) {
  test::TempDir dir;
  FakeDiscord discord(dir / "discord-ipc-0");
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
  discord.set_responder([](const DiscordFrame&) { return std::string(); });

  DiscordIpc silent = connect_to(discord, dir / "discord-ipc-0");
  auto timed_out = discord_handshake(silent, "1");
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().kind, IpcErrorKind::TimedOut);
  EXPECT_EQ(timed_out.error().text, "Discord did not answer");

  platform::WakeFlag stop;
  DiscordIpc stopped = connect_to(discord, dir / "discord-ipc-0", &stop);
  std::thread stopper([&] {
    discord.wait_until([](const FakeDiscord& d) { return d.received().size() == 2; });
    stop.raise();
  });
  auto result = discord_handshake(stopped, "1");
  stopper.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, IpcErrorKind::Stopped);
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
  EXPECT_EQ(json::write_compact(requests[0]),
            fmt::format(R"({{"args":{{"activity":{{"details":"Dans le launcher","type":0}},"pid":{}}},)"
                        R"("cmd":"SET_ACTIVITY","nonce":"1"}})",
                        platform::own_process_id()));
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
  const std::vector<Case> cases = {
      {"error without data", Value::object({{"evt", "ERROR"}}), "SET_ACTIVITY refused: null"},
      {"error with data", Value::object({{"data", Value::object({{"message", "no"}})}, {"evt", "ERROR"}}),
       R"(SET_ACTIVITY refused: {"message":"no"})"},
      {"plain answer", Value::object({{"evt", nullptr}}), std::nullopt},
  };
  for (const auto& c : cases) {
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
  const auto deadline = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(10); };
  {
    FakeDiscord discord(dir / "discord-ipc-0");
    DiscordIpc ipc = connect_to(discord, dir / "discord-ipc-0");
    ASSERT_TRUE(discord.wait_until([](const FakeDiscord& d) { return d.connections() == 1; }));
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

  auto nothing = read_arrived_frame(ipc);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);

  const std::string frame = discord_frame_bytes(3, Value::object({{"x", 1}}));
  discord.send_raw(frame.substr(0, 10));
  ASSERT_TRUE(ipc.pipe.wait(nullptr, std::chrono::steady_clock::now() + std::chrono::seconds(10)).readable);
  auto partial = read_arrived_frame(ipc);
  ASSERT_TRUE(partial);
  EXPECT_FALSE(*partial);
  EXPECT_FALSE(ipc_frame_buffered(ipc));

  discord.send_raw(frame.substr(10));
  ASSERT_TRUE(ipc.pipe.wait(nullptr, std::chrono::steady_clock::now() + std::chrono::seconds(10)).readable);
  auto whole = read_arrived_frame(ipc);
  ASSERT_TRUE(whole && *whole);
  EXPECT_EQ((*whole)->payload, Value::object({{"x", 1}}));
}

}  // namespace
}  // namespace tess::presence
