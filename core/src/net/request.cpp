/*
 * Builds requests by chaining setters on a plain struct, derives a whole-exchange time limit from
 * the client's minimum rate, and percent-encodes query and form text. `send` runs one transfer
 * whose body sink appends into the response, then copies the last response's status, headers and
 * final URL from it.
 */
#include "net/request.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "net/transfer.hpp"

namespace tess::net {

Request Request::get(std::string url) {
  Request r;
  r.url = std::move(url);
  return r;
}

Request Request::post(std::string url) {
  Request r;
  r.method = Method::Post;
  r.url = std::move(url);
  return r;
}

Request& Request::query(std::string_view key, std::string_view value) {
  // The first pair opens the query with "?" and later ones join with "&". Any "?" already in the
  // URL, even one inside a fragment, counts as an open query.
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += percent_encode(key);
  url += '=';
  url += percent_encode(value);
  return *this;
}

Request& Request::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Request& Request::bearer(std::string_view token) { return header("Authorization", fmt::format("Bearer {}", token)); }

Request& Request::json_body(std::string json) {
  body = std::move(json);
  return header("Content-Type", "application/json");
}

// Pairs join with "&" in the given order, and duplicate keys are kept, so [("a","1"),("a","2")]
// gives "a=1&a=2".
Request& Request::form_body(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string text;
  for (const auto& [k, v] : fields) {
    if (!text.empty()) text += '&';
    text += percent_encode(k);
    text += '=';
    text += percent_encode(v);
  }
  body = std::move(text);
  return header("Content-Type", "application/x-www-form-urlencoded");
}

Request& Request::time_limit(std::chrono::milliseconds limit) {
  timeout = limit;
  return *this;
}

Request& Request::limit_body(std::size_t bytes) {
  body_limit = bytes;
  return *this;
}

std::chrono::milliseconds exchange_time_limit(const ClientSettings& settings, std::uint64_t bytes,
                                              std::uint64_t sharing) {
  __extension__ using Wide = unsigned __int128;  // `bytes` times `sharing` need not fit in 64 bits
  constexpr std::chrono::milliseconds kYear = std::chrono::hours(24 * 365);
  const MinimumRate& rate = settings.min_rate;
  // A window of zero or less is taken as 1 ms, so the division below never divides by zero.
  const auto window = static_cast<std::uint64_t>(std::max<std::int64_t>(rate.window.count(), 1));
  // Counting in windows first, and comparing against a year's worth before multiplying back, keeps
  // the product within a signed 64-bit count.
  const std::uint64_t year_windows = static_cast<std::uint64_t>(kYear.count()) / window;
  const Wide rate_bytes = std::max<std::uint64_t>(rate.bytes, 1);
  // Rounded up: the last bytes of a small file take a whole window of their share, like the first.
  const Wide windows = (Wide{bytes} * std::max<std::uint64_t>(sharing, 1) + rate_bytes - 1) / rate_bytes + 2;
  // With a rate of 1000 bytes per 10 s, 4 MiB (4194304 bytes) and sharing 1 give ceil(4194.304) =
  // 4195 windows plus 2, which is 4197 windows or 41970 s.
  if (windows >= year_windows) return kYear;
  return std::chrono::milliseconds(static_cast<std::int64_t>(windows) * static_cast<std::int64_t>(window));
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += c;
    } else {
      out += '%';
      // The high and low nibbles index the digit table, so "/" (0x2F) becomes "%2F" and each byte
      // of a multi-byte UTF-8 character is encoded separately.
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

Result<Response> send(const NetContext& ctx, const Request& request) {
  Response response;
  // The sink appends straight into `response.body` and fails once the body passes the request's
  // `body_limit`.
  detail::Transfer transfer(*ctx.client, request, detail::keep_body(response.body, request.body_limit, request.url));
  // Status, headers and final URL are read only after the transfer ran, so a failed one yields
  // just the error.
  if (auto st = detail::run_alone(ctx, transfer); !st) return fail(st.error());
  response.status = transfer.status();
  response.headers = transfer.headers();
  response.final_url = transfer.effective_url();
  return response;
}

}  // namespace tess::net
