#pragma once
// Response headers as received, and the server's requested retry delay.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tess::net {

// Name and value pairs in the order received; values keep their bytes, without surrounding white space.
using Headers = std::vector<std::pair<std::string, std::string>>;

// The first header of that name, compared without regard to ASCII case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// Whole seconds from the first Retry-After header: an optional "+" and decimal digits, white space around
// allowed. Anything else (a date, a sign, a fraction, a value past 64 bits) means no delay.
std::optional<std::uint64_t> retry_after(const Headers& headers);

}  // namespace tess::net
