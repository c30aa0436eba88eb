// The product side of the differential check: the same cases through tess::json (see run).
#include <iostream>
#include <map>
#include <string>

#include "json/detail/utf8.hpp"
#include "json/test_types.hpp"

using namespace tess::json;
using namespace tess::json::testing;

namespace {

// The "text" mode skips input that is not valid UTF-8, so read_text only ever sees valid text. Any
// other mode reads a generic Value first, then converts it, passing on the error from whichever
// stage fails first.
template <class T> std::string outcome(const std::string& mode, const std::string& input) {
  std::expected<T, JsonError> r;
  if (mode == "bytes") {
    r = read_bytes<T>(input);
  } else if (mode == "text") {
    if (!detail::valid_utf8(input)) return "skip";
    r = read_text<T>(input);
  } else {
    auto v = read_bytes<Value>(input);
    r = v ? from_value<T>(*v) : std::unexpected(v.error());
  }
  return r ? "ok " + write_compact(*r) : "err " + r.error().to_string();
}

}  // namespace

int main() {
  // Keyed by the first word of each line; an unknown name makes readers.at throw std::out_of_range
  // and ends the run.
  std::map<std::string, std::string (*)(const std::string&, const std::string&)> readers{
      {"Account", &outcome<Account>},
      {"AccountsFile", &outcome<AccountsFile>},
      {"Settings", &outcome<Settings>},
      {"Invite", &outcome<Invite>},
      {"Rules", &outcome<Rules>},
      {"Numbers", &outcome<Numbers>},
      {"Raw", &outcome<Raw>},
      {"Lists", &outcome<Lists>},
      {"Entry", &outcome<Entry>},
      {"Entries", &outcome<std::vector<Entry>>},
      {"Arguments", &outcome<std::vector<Argument>>},
      {"Payload", &outcome<Payload>},
      {"Fixed", &outcome<Fixed>},
      {"Value", &outcome<Value>},
      {"Strings", &outcome<std::vector<std::string>>},
      {"Kind", &outcome<Kind>},
      {"Kinds", &outcome<std::vector<Kind>>},
      {"Uuid", &outcome<Uuid>},
      {"U32", &outcome<std::uint32_t>},
      {"Tokens", &outcome<UuidMap<Account>>},
  };
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto a = line.find(' ');
    // A line reads "TYPE MODE HEX"; without a second space the hex is empty, so the case runs on
    // empty input.
    const auto b = line.find(' ', a + 1);
    const std::string hex = b == std::string::npos ? "" : line.substr(b + 1);
    std::string input;
    // Hex pairs become raw bytes; a trailing odd digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) input += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    std::string result = readers.at(line.substr(0, a))(line.substr(a + 1, b - a - 1), input);
    // Newlines become the two characters "\n", so each result stays on one output line; the search
    // resumes at at+2 to step past the inserted pair.
    for (std::size_t at = result.find('\n'); at != std::string::npos; at = result.find('\n', at + 2)) {
      result.replace(at, 1, "\\n");
    }
    std::cout << result << '\n';
  }
}
