#pragma once
// The server-list ping: asks a game server over its own TCP protocol for its status (players, version)
// and times a ping round trip, the way the game's server list does.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"
#include "json/json.hpp"

namespace tess::server {

struct PingResult {
  std::uint32_t online = 0;
  std::uint32_t max = 0;
  std::uint32_t latency_ms = 0;
  std::string version;
};

inline constexpr std::chrono::milliseconds kPingTimeLimit{4000};

// Where a host name leads: its IP addresses as text, in the order they are to be tried, or the reason it
// leads nowhere. Called on a thread of its own, which a ping past its deadline stops waiting for.
using Resolver = std::function<std::expected<std::vector<std::string>, std::string>(const std::string& host)>;

// The system's resolver (no service-record lookup).
Resolver system_resolver();

// A host that is an IP address is used as is; any other is resolved and each address is tried in turn.
// The whole exchange (resolution, connection, every read and write) runs under `limit`; past it the
// connection is dropped and the answer is `Unreachable` "ping {host}:{port} timed out".
Result<PingResult> ping_server(std::string_view host, std::uint16_t port,
                               std::chrono::milliseconds limit = kPingTimeLimit,
                               const Resolver& resolver = system_resolver());

}  // namespace tess::server

template <>
struct tess::json::Record<tess::server::PingResult> {
  using T = tess::server::PingResult;
  static constexpr std::string_view name = "PingResult";
  static constexpr auto fields =
      std::tuple{field("online", &T::online, Absent::Required), field("max", &T::max, Absent::Required),
                 field("latencyMs", &T::latency_ms, Absent::Required),
                 field("version", &T::version, Absent::Required)};
};
