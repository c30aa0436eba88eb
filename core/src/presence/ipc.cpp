#include "presence/ipc.hpp"

#include <fmt/core.h>

#include <array>
#include <cstring>

#include "json/json.hpp"
#include "platform/discord_pipes.hpp"
#include "platform/process.hpp"

namespace tess::presence {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kReadChunk = 4096;

std::uint32_t load_le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return v;
}

void store_le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::unexpected<IpcError> failure(IpcErrorKind kind, std::string text) {
  return std::unexpected(IpcError{kind, std::move(text)});
}

std::unexpected<IpcError> no_answer() { return failure(IpcErrorKind::TimedOut, "Discord did not answer"); }

std::unexpected<IpcError> pipe_failure(const platform::PipeError& e) {
  switch (e.kind) {
    case platform::PipeError::Kind::TimedOut: return no_answer();
    case platform::PipeError::Kind::Woken: return failure(IpcErrorKind::Stopped, "stopped");
    case platform::PipeError::Kind::Os: break;
  }
  return failure(IpcErrorKind::Os, e.text);
}

// Appends what arrives before the deadline to the buffer.
IpcResult<void> fill(DiscordIpc& ipc, platform::PipeDeadline deadline) {
  std::array<char, kReadChunk> scratch;
  auto n = ipc.pipe.read_some(scratch, ipc.stop, deadline);
  if (!n) return pipe_failure(n.error());
  if (*n == 0) return failure(IpcErrorKind::Ended, "Discord closed the connection");
  ipc.buffer.append(scratch.data(), *n);
  return {};
}

IpcResult<std::optional<IpcFrame>> decode_open(DiscordIpc& ipc) {
  auto frame = decode_ipc_frame(ipc.buffer);
  if (frame && *frame && (*frame)->opcode == static_cast<std::uint32_t>(IpcOpcode::Close)) {
    return failure(IpcErrorKind::Aborted, "Discord closed the connection: " + json::write_compact((*frame)->payload));
  }
  return frame;
}

const std::string* string_member(const json::Value& v, std::string_view key) {
  const json::Value* member = v.find(key);
  return member != nullptr ? member->if_string() : nullptr;
}

// Reads frames until `pick` takes one, answering pings on the way, all before the deadline: a peer that
// keeps sending frames does not hold the exchange past it.
template <class Pick>
IpcResult<IpcFrame> await_answer(DiscordIpc& ipc, platform::PipeDeadline deadline, Pick pick) {
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) return no_answer();
    auto frame = read_ipc_frame(ipc, deadline);
    if (!frame) return std::unexpected(frame.error());
    if (frame->opcode == static_cast<std::uint32_t>(IpcOpcode::Ping)) {
      if (auto pong = send_pong(ipc, frame->payload, deadline); !pong) return std::unexpected(pong.error());
      continue;
    }
    if (pick(*frame)) return std::move(*frame);
  }
}

}  // namespace

IpcResult<DiscordIpc> connect_discord_pipe(const std::vector<std::filesystem::path>& names,
                                           const platform::WakeFlag* stop) {
  const auto deadline = answer_deadline();
  IpcError last{IpcErrorKind::Os, "no pipe name to try"};
  for (const auto& name : names) {
    auto pipe = platform::LocalPipe::connect(name, stop, deadline);
    if (pipe) return DiscordIpc{.pipe = std::move(*pipe), .buffer = {}, .requests = 0, .stop = stop};
    if (pipe.error().kind == platform::PipeError::Kind::Woken) return pipe_failure(pipe.error());
    last = pipe_failure(pipe.error()).error();
    last.text = fmt::format("{}: {}", name.string(), last.text);
  }
  return std::unexpected(std::move(last));
}

IpcConnector discord_ipc_connector(platform::EnvLookup env) {
  return [env = std::move(env)](const platform::WakeFlag* stop) {
    return connect_discord_pipe(platform::discord_pipe_names(env), stop);
  };
}

std::string encode_ipc_frame(IpcOpcode opcode, const json::Value& payload) {
  const std::string text = json::write_compact(payload);
  std::string out;
  out.reserve(kHeaderSize + text.size());
  store_le32(out, static_cast<std::uint32_t>(opcode));
  store_le32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
  return out;
}

IpcResult<std::optional<IpcFrame>> decode_ipc_frame(std::string& buffer) {
  if (buffer.size() < kHeaderSize) return std::nullopt;
  const std::uint32_t opcode = load_le32(buffer, 0);
  const std::uint32_t length = load_le32(buffer, 4);
  if (length > kMaxIpcPayload) return failure(IpcErrorKind::InvalidData, fmt::format("frame of {} bytes", length));
  if (buffer.size() < kHeaderSize + length) return std::nullopt;
  if (opcode > static_cast<std::uint32_t>(IpcOpcode::Pong)) {
    return failure(IpcErrorKind::InvalidData, fmt::format("opcode {}", opcode));
  }
  auto payload = json::read_bytes<json::Value>(std::string_view(buffer).substr(kHeaderSize, length));
  if (!payload) return failure(IpcErrorKind::InvalidData, "frame JSON: " + payload.error().to_string());
  buffer.erase(0, kHeaderSize + length);
  return IpcResult<std::optional<IpcFrame>>(std::in_place, std::in_place, opcode, std::move(*payload));
}

bool ipc_frame_buffered(const DiscordIpc& ipc) {
  if (ipc.buffer.size() < kHeaderSize) return false;
  const std::uint32_t length = load_le32(ipc.buffer, 4);
  return length > kMaxIpcPayload || ipc.buffer.size() >= kHeaderSize + length;
}

IpcResult<IpcFrame> read_ipc_frame(DiscordIpc& ipc, platform::PipeDeadline deadline) {
  for (;;) {
    auto frame = decode_open(ipc);
    if (!frame) return std::unexpected(frame.error());
    if (*frame) return std::move(**frame);
    if (auto more = fill(ipc, deadline); !more) return std::unexpected(more.error());
  }
}

IpcResult<std::optional<IpcFrame>> read_arrived_frame(DiscordIpc& ipc) {
  auto frame = decode_open(ipc);
  if (!frame || *frame) return frame;
  auto more = fill(ipc, std::chrono::steady_clock::now());
  if (!more) {
    if (more.error().kind == IpcErrorKind::TimedOut) return std::nullopt;
    return std::unexpected(more.error());
  }
  return decode_open(ipc);
}

IpcResult<void> send_ipc_frame(DiscordIpc& ipc, IpcOpcode opcode, const json::Value& payload,
                               platform::PipeDeadline deadline) {
  if (auto sent = ipc.pipe.write_all(encode_ipc_frame(opcode, payload), ipc.stop, deadline); !sent) {
    return pipe_failure(sent.error());
  }
  return {};
}

IpcResult<void> send_pong(DiscordIpc& ipc, const json::Value& ping_payload, platform::PipeDeadline deadline) {
  return send_ipc_frame(ipc, IpcOpcode::Pong, ping_payload, deadline);
}

IpcResult<void> discord_handshake(DiscordIpc& ipc, std::string_view client_id) {
  const auto deadline = answer_deadline();
  const auto hello = json::Value::object({{"client_id", client_id}, {"v", 1}});
  if (auto sent = send_ipc_frame(ipc, IpcOpcode::Handshake, hello, deadline); !sent) return sent;
  auto answer = await_answer(ipc, deadline, [](const IpcFrame&) { return true; });
  if (!answer) return std::unexpected(answer.error());
  const std::string* evt = string_member(answer->payload, "evt");
  if (evt == nullptr || *evt != "READY") {
    return failure(IpcErrorKind::InvalidData, "handshake refused: " + json::write_compact(answer->payload));
  }
  return {};
}

IpcResult<void> set_discord_activity(DiscordIpc& ipc, const json::Value& activity) {
  const auto deadline = answer_deadline();
  const std::string nonce = std::to_string(++ipc.requests);
  const auto request = json::Value::object(
      {{"args", json::Value::object({{"activity", activity}, {"pid", platform::own_process_id()}})},
       {"cmd", "SET_ACTIVITY"},
       {"nonce", nonce}});
  if (auto sent = send_ipc_frame(ipc, IpcOpcode::Frame, request, deadline); !sent) return sent;
  auto answer = await_answer(ipc, deadline, [&](const IpcFrame& frame) {
    const std::string* got = string_member(frame.payload, "nonce");
    return got != nullptr && *got == nonce;
  });
  if (!answer) return std::unexpected(answer.error());
  const std::string* evt = string_member(answer->payload, "evt");
  if (evt != nullptr && *evt == "ERROR") {
    const json::Value* data = answer->payload.find("data");
    return failure(IpcErrorKind::Refused,
                   "SET_ACTIVITY refused: " + (data != nullptr ? json::write_compact(*data) : std::string("null")));
  }
  return {};
}

}  // namespace tess::presence
