/*
 * Fetches one URL with a lone GET on the shared client, keeping the body only for 2xx replies, and
 * turns JSON decoding failures into network errors for get_json.
 */
#include "net/get_json.hpp"

#include "net/transfer.hpp"

namespace tess::net::detail {

Result<std::string> fetch_ok_body(const NetContext& ctx, std::string_view url) {
  std::string body;
  Transfer transfer(*ctx.client, Request::get(std::string(url)), keep_body(body, kReplyLimit, std::string(url)),
                    Transfer::Bodies::SuccessOnly);
  if (auto st = run_alone(ctx, transfer); !st) return fail(st.error());
  const auto status = transfer.status();
  // The error names the caller's URL text, not the one reached after redirects.
  if (status < 200 || status > 299) return fail(http_status_error(std::string(url), status));
  return body;
}

CoreError decode_error(const json::JsonError& e) {
  return error::Network{"error decoding response body: " + e.to_string()};
}

}  // namespace tess::net::detail
