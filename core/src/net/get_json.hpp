#pragma once
// One JSON document fetched with a GET on the shared client and read into a record by the core's JSON
// rules. The context's token is looked at first and wins over a reply that arrives at the same moment.

#include <string>
#include <string_view>

#include "error/core_error.hpp"
#include "json/json.hpp"
#include "net/client.hpp"

namespace tess::net {

namespace detail {
// The body of a 2xx answer; `HttpStatus` with the caller's URL text (not the one after redirects) for any
// other status, without reading that body; `Network` when no answer came or when the body goes past
// kReplyLimit; `Cancelled`.
Result<std::string> fetch_ok_body(const NetContext& ctx, std::string_view url);
// A body that does not read as the record is a decoding failure of the client: `Network`.
CoreError decode_error(const json::JsonError& e);
}  // namespace detail

template <class T> Result<T> get_json(const NetContext& ctx, std::string_view url) {
  auto body = detail::fetch_ok_body(ctx, url);
  if (!body) return fail(std::move(body.error()));
  auto record = json::read_bytes<T>(*body);
  if (ctx.cancel.is_cancelled()) return fail(error::Cancelled{});
  if (!record) return fail(detail::decode_error(record.error()));
  return std::move(*record);
}

}  // namespace tess::net
