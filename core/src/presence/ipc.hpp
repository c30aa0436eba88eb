#pragma once
// The local connection to the Discord desktop client: its pipe, the length-prefixed JSON frames that
// travel over it, the handshake, and the one request the launcher makes (SET_ACTIVITY). Every exchange
// waits at most a few seconds for Discord and can be stopped by the owner's stop flag. Nothing here
// retries or logs: failures go back to the presence task, which owns the one connection.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "platform/folders.hpp"
#include "platform/local_pipe.hpp"

namespace tess::presence {

enum class IpcOpcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

inline constexpr std::uint32_t kMaxIpcPayload = 65536;
// How long Discord has to take the connection, or to answer the handshake or a request.
inline constexpr std::chrono::seconds kIpcAnswerTime{5};
// The end of the answer time of an exchange that starts now.
inline platform::PipeDeadline answer_deadline() { return std::chrono::steady_clock::now() + kIpcAnswerTime; }

struct IpcFrame {
  std::uint32_t opcode = 0;
  json::Value payload;
};

// Refused leaves the connection usable; every other kind means it is broken and must be dropped.
enum class IpcErrorKind { Refused, Ended, Aborted, InvalidData, TimedOut, Os, Stopped };

struct IpcError {
  IpcErrorKind kind = IpcErrorKind::Os;
  std::string text;
};

template <class T> using IpcResult = std::expected<T, IpcError>;

// One open pipe to Discord.
struct DiscordIpc {
  platform::LocalPipe pipe;
  std::string buffer;  // bytes received and not decoded yet
  std::uint64_t requests = 0;
  // Raised by the owner when it is going away; ends any wait of an exchange. May be null.
  const platform::WakeFlag* stop = nullptr;
};

// Opens the first of the names that opens, all tries within the answer time; else the failure of the last
// one tried. A pipe served by another user is passed over.
IpcResult<DiscordIpc> connect_discord_pipe(const std::vector<std::filesystem::path>& names,
                                           const platform::WakeFlag* stop);

// A fresh connection attempt for each call, with the stop flag its exchanges obey.
using IpcConnector = std::function<IpcResult<DiscordIpc>(const platform::WakeFlag* stop)>;
// Tries the places where the Discord client listens, as this environment sets them.
IpcConnector discord_ipc_connector(platform::EnvLookup env);

// Opcode, payload length and compact JSON payload.
std::string encode_ipc_frame(IpcOpcode opcode, const json::Value& payload);
// Takes the first whole frame off the front of `buffer`; none when more bytes are needed.
IpcResult<std::optional<IpcFrame>> decode_ipc_frame(std::string& buffer);

// Whether the buffer already holds a whole frame (or a header that is bad on its own).
bool ipc_frame_buffered(const DiscordIpc& ipc);
// The next frame, reading until the deadline; a CLOSE frame is an error.
IpcResult<IpcFrame> read_ipc_frame(DiscordIpc& ipc, platform::PipeDeadline deadline);
// The next frame if one is buffered or arrives without waiting; none otherwise.
IpcResult<std::optional<IpcFrame>> read_arrived_frame(DiscordIpc& ipc);

// Writes the whole frame, waiting for room until the deadline.
IpcResult<void> send_ipc_frame(DiscordIpc& ipc, IpcOpcode opcode, const json::Value& payload,
                               platform::PipeDeadline deadline = answer_deadline());
IpcResult<void> send_pong(DiscordIpc& ipc, const json::Value& ping_payload,
                          platform::PipeDeadline deadline = answer_deadline());

// Introduces the launcher under its Discord application id and waits for READY. The whole exchange, pings
// answered on the way included, keeps within the answer time.
IpcResult<void> discord_handshake(DiscordIpc& ipc, std::string_view client_id);
// Shows the activity; Refused when Discord answers with an error event. Within the answer time, as the
// handshake.
IpcResult<void> set_discord_activity(DiscordIpc& ipc, const json::Value& activity);

}  // namespace tess::presence
