#pragma once
// Requests on the shared client: a GET or a POST with the caller's headers and body, sent raced against the
// context's token. The answer is the final response (redirects followed) with its body read whole.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/core_error.hpp"
#include "net/client.hpp"
#include "net/headers.hpp"

namespace tess::net {

enum class Method { Get, Post };

struct Request {
  Method method = Method::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  // A limit on the whole exchange, on top of the client's idle limit.
  std::optional<std::chrono::milliseconds> timeout;

  static Request get(std::string url);
  static Request post(std::string url);

  // Appends "key=value" to the query, both percent-encoded.
  Request& query(std::string_view key, std::string_view value);
  Request& header(std::string name, std::string value);
  Request& bearer(std::string_view token);
  Request& json_body(std::string json);
  Request& form_body(const std::vector<std::pair<std::string, std::string>>& fields);
  Request& time_limit(std::chrono::milliseconds limit);
};

struct Response {
  std::uint16_t status = 0;
  Headers headers;
  std::string final_url;
  std::string body;
};

// Keeps A-Z, a-z, 0-9, "-", ".", "_" and "~"; every other byte becomes "%" and two upper-case hex digits.
std::string percent_encode(std::string_view text);

// Sends the request. `Cancelled` (without sending anything when the token is already cancelled), `Network`
// when no response came or its body broke off; any status is a response.
Result<Response> send(const NetContext& ctx, const Request& request);

}  // namespace tess::net
