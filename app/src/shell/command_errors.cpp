#include "shell/command_errors.hpp"

namespace tess::shell {

CommandError command_error(std::string code, std::string message) {
  return CommandError{std::move(code), std::move(message)};
}

CommandError command_error_from_core(const CoreError& error) {
  return CommandError{error_code(error), core_error_display(error)};
}

}  // namespace tess::shell
