#pragma once
// Inside the network module: one request on a curl easy handle, and the driver that runs any number of them
// on one curl multi handle (lent by the client's pool for as long as the driver lives) from the calling
// thread. The driver sleeps in curl's poll until a socket is ready, a deadline comes or the token is
// cancelled (the cancel wakes the poll), so no wait is ever a busy loop. Besides curl's own limits
// (connection, whole exchange), the driver ends a transfer that stays silent past the client's idle limit,
// and the transfers of a window in which the link, all of its transfers together, received fewer bytes than
// the client's minimum rate: a peer that trickles is ended, while transfers that share a slow link are not
// each held to the whole rate. A transfer is held to the rate only for the windows that began after the
// first byte of its reply: the wait for a reply is bounded by the silence limit alone.

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/client.hpp"
#include "net/headers.hpp"
#include "net/multi_pool.hpp"
#include "net/request.hpp"
#include "error/core_error.hpp"
#include "rt/cancel.hpp"

namespace tess::net {

struct HttpClient::Shared {
  CURLSH* share = nullptr;  // DNS answers and TLS sessions, under `locks`
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  detail::MultiPool multis;  // the connections
};

namespace detail {

using Clock = std::chrono::steady_clock;

class Transfer {
 public:
  // Gets each piece of the body as it arrives; a failure stops the transfer and becomes its outcome.
  using BodySink = std::function<Status(std::string_view)>;
  // Whether the sink gets the body of any response, or only of a 2xx one (any other stops the transfer
  // before its body is read, and counts as refused).
  enum class Bodies { Any, SuccessOnly };

  Transfer(const HttpClient& client, const Request& request, BodySink sink, Bodies bodies = Bodies::Any);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Status and headers of the last response received (after redirects).
  std::uint16_t status() const;
  const Headers& headers() const { return headers_; }
  std::string effective_url() const;
  // The transfer was stopped because its response was not a 2xx one.
  bool refused() const { return refused_; }
  // Why the transfer was stopped on our side: the sink's failure, a head past its cap, or an exception
  // caught in one of curl's callbacks (none ever leaves them).
  const std::optional<CoreError>& stopped() const { return stopped_; }

 private:
  friend class Multi;
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  bool take_header(std::string_view line);
  bool take_body(std::string_view piece);
  void stop_on_exception(std::string_view part) noexcept;

  CURL* easy_;
  curl_slist* header_list_ = nullptr;
  std::string request_body_;
  std::array<char, CURL_ERROR_SIZE> error_buffer_{};
  BodySink sink_;
  Bodies bodies_;
  bool refused_ = false;
  std::optional<CoreError> stopped_;
  std::size_t head_bytes_ = 0;  // of the response being received
  Headers headers_;
  Clock::time_point last_activity_{};  // the last byte received
  // The first byte of its reply: until then the peer may be preparing it, and only the silence limit
  // applies; from then on the minimum rate does too.
  std::optional<Clock::time_point> first_byte_at_;
  class Multi* attached_ = nullptr;  // the driver running it, which a transfer leaves when it goes
};

struct Ended {
  Transfer* transfer;
  CURLcode code;
  std::string error;  // the transport failure, empty when the exchange completed
};

class Multi {
 public:
  Multi(const HttpClient& client, const rt::CancelToken& cancel);
  ~Multi();
  Multi(const Multi&) = delete;
  Multi& operator=(const Multi&) = delete;

  void add(Transfer& transfer);
  bool has_transfers() const { return !active_.empty(); }

  // Drives the transfers until at least one ends or `wake_at` comes; none when the token was cancelled,
  // which is looked at before anything else. A transfer that ends is no longer driven.
  std::optional<std::vector<Ended>> run(Clock::time_point wake_at = Clock::time_point::max());

 private:
  friend class Transfer;
  void detach(Transfer& transfer);
  // Ends the transfers that stayed silent too long, and those that ran through a window in which the link
  // received too little; the time at which the next of these checks is due.
  Clock::time_point end_stalled(Clock::time_point now, std::vector<Ended>& ended);

  MultiPool& pool_;
  CURLM* multi_;
  rt::CancelToken cancel_;
  std::chrono::milliseconds idle_limit_;
  MinimumRate min_rate_;
  std::vector<Transfer*> active_;
  Clock::time_point window_start_{};  // of the minimum rate's current window
  std::size_t window_bytes_ = 0;       // received by all the transfers in that window
  std::unique_ptr<rt::CancelCallback> wake_on_cancel_;
};

// Runs one transfer to its end on a multi handle of its own: `Cancelled` (nothing is sent when the token
// already is), the reason it was stopped when it was, `Network` when no response came or its body broke
// off; nothing when a response came.
Status run_alone(const NetContext& ctx, Transfer& transfer);

// A sink that keeps the whole body in `body`; a body that grows past `limit` bytes stops the transfer
// with `Network` naming `url`: to its callers a reply that cannot be kept is one that could not be read.
Transfer::BodySink keep_body(std::string& body, std::size_t limit, std::string url);

}  // namespace detail
}  // namespace tess::net
