#pragma once
// One GET on the network's web API (or Discord's): a 5-second limit, no retry, the reply read as a record.
// Transport failures, time-outs and bodies that do not read are `Network`; a non-2xx status is
// `HttpStatus` naming `url_for_errors` (the address without its query).

#include <chrono>
#include <string>

#include "error/core_error.hpp"
#include "json/json.hpp"
#include "net/client.hpp"
#include "net/get_json.hpp"
#include "net/request.hpp"

namespace tess::server {

inline constexpr std::chrono::milliseconds kWebApiTimeLimit{5000};

template <class T> Result<T> fetch_reply(const net::NetContext& ctx, net::Request request, std::string url_for_errors) {
  request.time_limit(kWebApiTimeLimit);
  auto response = net::send(ctx, request);
  if (!response) return fail(std::move(response.error()));
  if (response->status < 200 || response->status > 299)
    return fail(http_status_error(std::move(url_for_errors), response->status));
  auto record = json::read_bytes<T>(response->body);
  if (!record) return fail(net::detail::decode_error(record.error()));
  return std::move(*record);
}

// A reply of the network's API that said "success": false.
CoreError reported_failure(const std::string& url);

// A reply of the network's own API, which also says whether the request succeeded.
template <class T> Result<T> fetch_network_reply(const net::NetContext& ctx, net::Request request, std::string url) {
  auto reply = fetch_reply<T>(ctx, std::move(request), url);
  if (reply && !reply->success) return fail(reported_failure(url));
  return reply;
}

}  // namespace tess::server
