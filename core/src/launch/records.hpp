#pragma once
// running.json: the game the launcher started, so that a later run can take it over or stop it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace tess::launch {

struct RunningGame {
  std::string mode_id;
  std::uint32_t pid = 0;
  std::uint64_t process_start = 0;  // the process's creation time as the system reports it
  std::uint64_t started_ms = 0;

  friend bool operator==(const RunningGame&, const RunningGame&) = default;
};

std::expected<RunningGame, json::JsonError> read_running_game_json(std::string_view bytes);

}  // namespace tess::launch

template <>
struct tess::json::Record<tess::launch::RunningGame> {
  using T = tess::launch::RunningGame;
  static constexpr std::string_view name = "RunningGame";
  static constexpr auto fields =
      std::tuple{field("modeId", &T::mode_id, Absent::Required), field("pid", &T::pid, Absent::Required),
                 field("processStart", &T::process_start, Absent::Required),
                 field("startedMs", &T::started_ms, Absent::Required)};
};
