#pragma once
// A stand-in for the Discord desktop client's local IPC endpoint: a Unix socket at a given path served by
// a thread that accepts one client at a time, reads its frames, answers the handshake with READY and
// SET_ACTIVITY with the request's nonce, and records what it was sent. A test may replace the answers
// with raw bytes of its own (pings, errors, broken frames).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "support/patience.hpp"

namespace tess::test {

struct DiscordFrame {
  std::uint32_t opcode = 0;
  json::Value payload;
};

// A frame as the client reads it: opcode and length little-endian, then the compact JSON.
std::string discord_frame_bytes(std::uint32_t opcode, const json::Value& payload);

class FakeDiscord {
 public:
  // What to write back to one received frame; the default gives READY and echoes request nonces.
  using Responder = std::function<std::string(const DiscordFrame& received)>;
  static std::string default_answer(const DiscordFrame& received);

  explicit FakeDiscord(std::filesystem::path socket_path);
  // Goes away like a quitting client: the listening socket and the client's connection close.
  ~FakeDiscord();
  FakeDiscord(const FakeDiscord&) = delete;
  FakeDiscord& operator=(const FakeDiscord&) = delete;

  void set_responder(Responder responder);
  // Writes raw bytes to the connected client (none: nothing happens).
  void send_raw(const std::string& bytes);

  // Every frame received, in order, over all connections.
  std::vector<DiscordFrame> received() const;
  // The "activity" of every SET_ACTIVITY request, in order.
  std::vector<json::Value> activities() const;
  // The whole SET_ACTIVITY requests, in order.
  std::vector<json::Value> activity_requests() const;
  int connections() const;
  // Connections that the client closed.
  int hang_ups() const;

  // Waits until `ready` holds (checked after each thing the server sees) or the time is up.
  bool wait_until(const std::function<bool(const FakeDiscord&)>& ready,
                  std::chrono::milliseconds limit = kPatience) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tess::test
