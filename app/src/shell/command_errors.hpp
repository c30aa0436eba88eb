#pragma once
// The rejection of a launcher command as the shell builds it: from a core failure (its stable code and
// English message, unchanged), or with one of the shell's own codes.

#include <string>

#include "desktop/command_error.hpp"
#include "error/core_error.hpp"
#include "json/json.hpp"

namespace tess::shell {

using desktop::CommandError;

CommandError command_error(std::string code, std::string message);
CommandError command_error_from_core(const CoreError& error);

}  // namespace tess::shell

template <>
struct tess::json::Record<tess::desktop::CommandError> {
  using T = tess::desktop::CommandError;
  static constexpr std::string_view name = "CommandError";
  static constexpr auto fields =
      std::tuple{field("code", &T::code, Absent::Required), field("message", &T::message, Absent::Required)};
};
