#pragma once
// Requests on the shared client: a GET or a POST with the caller's headers and body, sent raced against the
// context's token. The answer is the final response (redirects followed) with its body read whole.

#include <chrono>
#include <cstddef>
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

// The largest reply body kept in memory when the request names no other: the largest document the
// launcher reads from a service, the vendor's version manifest, weighs 0.3 MiB, and Modrinth's version
// lists and search pages stay under 0.1 MiB. Replies that grow with what the request asks for (a list of
// hashes or ids) get a cap of their own.
inline constexpr std::size_t kReplyLimit = 4u << 20;

struct Request {
  Method method = Method::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  // The limit on the whole exchange (from sending the request to the last byte of the reply); none: what
  // the reply's cap takes at the client's minimum rate (`exchange_time_limit`). The client's idle limit and
  // minimum rate apply on top.
  std::optional<std::chrono::milliseconds> timeout;
  // The reply's cap: a body that goes past this many bytes fails with `Network` as soon as it does.
  std::size_t body_limit = kReplyLimit;

  static Request get(std::string url);
  static Request post(std::string url);

  // Appends "key=value" to the query, both percent-encoded.
  Request& query(std::string_view key, std::string_view value);
  Request& header(std::string name, std::string value);
  Request& bearer(std::string_view token);
  Request& json_body(std::string json);
  Request& form_body(const std::vector<std::pair<std::string, std::string>>& fields);
  Request& time_limit(std::chrono::milliseconds limit);
  Request& limit_body(std::size_t bytes);
};

// The whole-exchange limit of a request that brings at most `bytes`, sharing its link with at most
// `sharing` transfers (itself included): the windows of the client's minimum rate that `bytes` times
// `sharing` take at that rate, rounded up, plus two, so a link slow but steady enough for the minimum rate
// is never cut, whatever the size of the file; a year at most.
std::chrono::milliseconds exchange_time_limit(const ClientSettings& settings, std::uint64_t bytes,
                                              std::uint64_t sharing = 1);

struct Response {
  std::uint16_t status = 0;
  Headers headers;
  std::string final_url;
  std::string body;
};

// Keeps A-Z, a-z, 0-9, "-", ".", "_" and "~"; every other byte becomes "%" and two upper-case hex digits.
std::string percent_encode(std::string_view text);

// Sends the request. `Cancelled` (without sending anything when the token is already cancelled), `Network`
// when no response came, its body broke off or went past the request's cap; any status is a response.
Result<Response> send(const NetContext& ctx, const Request& request);

}  // namespace tess::net
