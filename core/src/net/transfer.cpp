/*
 * Sets up one curl easy handle per request with the client's shared options, and routes curl's
 * header and body callbacks into the `Transfer`'s own state. `Multi` drives any set of transfers
 * on a pooled multi handle: each round it performs, collects finished handles, ends stalled ones
 * and polls until the next deadline. While attached, a transfer adds every received byte to its
 * driver's rate window. A failure inside a callback is kept in `stopped_` and signalled to curl by
 * returning 0, which ends that transfer. `run_alone` wraps this for one transfer.
 */
#include "net/transfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "rt/pool.hpp"

namespace tess::net::detail {

namespace {

// What every request of the launcher shares, whoever sends it.
void set_client_options(CURL* easy, const HttpClient& client) {
  const auto& s = client.settings();
  // The share handle lets every easy handle reuse the DNS answers and TLS sessions that other
  // transfers obtained.
  curl_easy_setopt(easy, CURLOPT_SHARE, client.shared().share);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, s.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // HTTP/2 is negotiated only over TLS; plain http requests stay on HTTP/1.1.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // A cached connection idle for more than 90 seconds is not reused.
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 90L);
  // Keeps curl from using signals, which multithreaded programs require.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
#ifdef TESS_TEST_HOOKS
  if (!s.test_ca_pem.empty()) {
    // With `CURL_BLOB_COPY`, curl copies the PEM, so the blob may go out of scope after the call.
    curl_blob authorities{const_cast<char*>(s.test_ca_pem.data()), s.test_ca_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &authorities);
  }
#endif
}

// Returns an empty string when the URL does not parse or the URL handle cannot be made.
std::string scheme_of(const std::string& url) {
  std::string scheme;
  CURLU* u = curl_url();
  if (u == nullptr) return scheme;
  char* part = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    scheme = part;
    curl_free(part);
  }
  curl_url_cleanup(u);
  return scheme;
}

std::string_view trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  // Trailing CR and LF go too, because each head line curl delivers ends with its line break,
  // while leading ones never occur.
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) {
    v.remove_suffix(1);
  }
  return v;
}

// A genuine head, cookies included, stays under 16 KiB; curl caps each line, this caps them all.
constexpr std::size_t kLargestHead = 256u << 10;

// 30000 ms prints as "30 s", while 1500 ms stays "1500 ms".
std::string describe_span(std::chrono::milliseconds span) {
  if (span.count() % 1000 == 0) return fmt::format("{} s", span.count() / 1000);
  return fmt::format("{} ms", span.count());
}

std::string describe_idle(std::chrono::milliseconds limit) {
  return fmt::format("operation timed out: nothing received for {}", describe_span(limit));
}

std::string describe_too_slow(const MinimumRate& rate) {
  return fmt::format("operation too slow: fewer than {} bytes received in {}", rate.bytes, describe_span(rate.window));
}

}  // namespace

Transfer::Transfer(const HttpClient& client, const Request& request, BodySink sink, Bodies bodies)
    : easy_(curl_easy_init()), sink_(std::move(sink)), bodies_(bodies) {
  if (easy_ == nullptr) std::abort();  // out of memory
  set_client_options(easy_, client);
  curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
  const auto& proxy = client.settings().proxy;
  // curl copies string options, so the temporary strings passed here and for the URL may die after
  // each call.
  curl_easy_setopt(easy_, CURLOPT_PROXY, proxy.for_scheme(scheme_of(request.url)).c_str());
  curl_easy_setopt(easy_, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  // curl writes into this buffer, which lives inside the `Transfer`; that is why the type cannot
  // be copied.
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_.data());
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  // `run` uses this pointer to map a finished easy handle back to its `Transfer`.
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  // Without an explicit timeout, the limit covers `body_limit` bytes at the minimum rate, for
  // example 4197 windows for the default 4 MiB at 1000 bytes per 10 s.
  const auto whole_exchange =
      request.timeout.value_or(exchange_time_limit(client.settings(), request.body_limit));
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(whole_exchange.count()));
  for (const auto& [name, value] : request.headers) {
    // The header list is freed in the destructor, only after the easy handle that points at it has
    // been cleaned up.
    header_list_ = curl_slist_append(header_list_, fmt::format("{}: {}", name, value).c_str());
  }
  if (header_list_ != nullptr) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);
  if (request.method == Method::Post) {
    // `CURLOPT_POSTFIELDS` does not copy the data, so the body is kept in a member for the
    // transfer's lifetime. A POST without a body sends zero bytes, and the explicit size also
    // allows bodies that contain NUL bytes.
    request_body_ = request.body.value_or(std::string{});
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body_.size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_body_.data());
  }
}

Transfer::~Transfer() {
  // Leaving the driver first removes the easy handle from the multi handle before it is cleaned
  // up.
  if (attached_ != nullptr) attached_->detach(*this);
  curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
}

std::uint16_t Transfer::status() const {
  long code = 0;
  // The result is 0 until a status line has been received.
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  return static_cast<std::uint16_t>(code);
}

std::string Transfer::effective_url() const {
  char* url = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
  return url != nullptr ? std::string(url) : std::string();
}

// curl's callbacks are C: an exception never crosses them, it stops the transfer instead.
std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::size_t n = size * count;
  try {
    // Returning any count other than `n` makes curl end the transfer with a write error.
    return t->take_header(std::string_view(data, n)) ? n : 0;
  } catch (...) {
    t->stop_on_exception("head");
    return 0;
  }
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::size_t n = size * count;
  try {
    return t->take_body(std::string_view(data, n)) ? n : 0;
  } catch (...) {
    t->stop_on_exception("body");
    return 0;
  }
}

void Transfer::stop_on_exception(std::string_view part) noexcept {
  try {
    stopped_ = error::Network{fmt::format("reply {} could not be kept: {}", part, rt::detail::describe_current_exception())};
  } catch (...) {  // no memory even for the message: curl's write error alone ends the transfer
  }
}

bool Transfer::take_header(std::string_view line) {
  last_activity_ = Clock::now();
  // The reply's first byte is its first head line, so a peer counts as sending from its status
  // line onward.
  if (!first_byte_at_) first_byte_at_ = last_activity_;
  if (attached_ != nullptr) attached_->window_bytes_ += line.size();
  const bool status_line = line.starts_with("HTTP/");
  if (status_line) {
    // After a 301 followed by a 200, only the 200's headers remain.
    headers_.clear();  // a new response (a redirect or an interim answer came before)
    head_bytes_ = 0;
  }
  head_bytes_ += line.size();
  if (head_bytes_ > kLargestHead) {
    stopped_ = invalid_data(fmt::format("{}: reply head larger than {} bytes", effective_url(), kLargestHead));
    return false;
  }
  // Status lines and lines without a colon, such as the blank line that ends a head, add no
  // header.
  if (auto colon = line.find(':'); !status_line && colon != std::string_view::npos) {
    headers_.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  return true;
}

bool Transfer::take_body(std::string_view piece) {
  last_activity_ = Clock::now();
  if (attached_ != nullptr) attached_->window_bytes_ += piece.size();
  if (bodies_ == Bodies::SuccessOnly) {
    // Called while the body arrives, this reads the status of the response being received, so a
    // 404 stops the transfer before any of its body reaches the sink.
    const auto code = status();
    if (code < 200 || code > 299) {
      refused_ = true;
      return false;
    }
  }
  if (auto taken = sink_(piece); !taken) {
    // The sink's error is kept, so `run_alone` reports it instead of curl's generic write error.
    stopped_ = std::move(taken.error());
    return false;
  }
  return true;
}

Multi::Multi(const HttpClient& client, const rt::CancelToken& cancel)
    : pool_(client.shared().multis),
      multi_(pool_.lend()),
      cancel_(cancel),
      idle_limit_(client.settings().idle_limit),
      min_rate_(client.settings().min_rate) {
  // The callback captures the handle rather than `this`, and waking the poll from the cancelling
  // thread lets `run` see the cancellation promptly.
  wake_on_cancel_ = cancel_.on_cancel([m = multi_] { curl_multi_wakeup(m); });
}

Multi::~Multi() {
  wake_on_cancel_.reset();  // waits for a wake-up under way: the handle is no longer this driver's after
  // Transfers still attached are removed and unlinked so that their destructors do not call back
  // into this driver.
  for (Transfer* t : active_) {
    curl_multi_remove_handle(multi_, t->easy_);
    t->attached_ = nullptr;
  }
  pool_.give_back(multi_);
}

void Multi::add(Transfer& transfer) {
  const auto now = Clock::now();
  if (active_.empty()) {  // the link was idle: its rate is measured from now
    window_start_ = now;
    window_bytes_ = 0;
  }
  transfer.last_activity_ = now;
  // A transfer added again is judged afresh and waits for a new first byte before the rate applies
  // to it.
  transfer.first_byte_at_.reset();
  transfer.attached_ = this;
  curl_multi_add_handle(multi_, transfer.easy_);
  active_.push_back(&transfer);
}

void Multi::detach(Transfer& transfer) {
  curl_multi_remove_handle(multi_, transfer.easy_);
  transfer.attached_ = nullptr;
  std::erase(active_, &transfer);
}

Clock::time_point Multi::end_stalled(Clock::time_point now, std::vector<Ended>& ended) {
  auto end = [&](Transfer* t, std::string why) {
    ended.push_back(Ended{t, CURLE_OPERATION_TIMEDOUT, std::move(why)});
    detach(*t);
  };
  // The loop iterates over a copy because `end` detaches the transfer, which erases it from
  // `active_`.
  for (Transfer* t : std::vector(active_)) {
    if (now >= t->last_activity_ + idle_limit_) end(t, describe_idle(idle_limit_));
  }
  if (active_.empty()) return Clock::time_point::max();
  // The window is checked only once it has fully elapsed. After the check, whether or not anything
  // ended, a new window starts at `now` with its count reset.
  if (now >= window_start_ + min_rate_.window) {
    // Only a transfer whose reply was coming through the whole window is judged by it: one still waiting
    // for its reply, or whose reply began later, waits for the next window.
    if (window_bytes_ < min_rate_.bytes) {
      for (Transfer* t : std::vector(active_)) {
        // With a rate of 1000 bytes per 10 s and 600 bytes received, a transfer whose first byte
        // came before the window opened is ended, while one whose reply began during the window is
        // spared.
        if (t->first_byte_at_ && *t->first_byte_at_ <= window_start_) end(t, describe_too_slow(min_rate_));
      }
    }
    window_start_ = now;
    window_bytes_ = 0;
  }
  // The next check is the end of the current window or the earliest idle deadline, whichever comes
  // first.
  auto next = window_start_ + min_rate_.window;
  for (const Transfer* t : active_) next = std::min(next, t->last_activity_ + idle_limit_);
  return next;
}

std::optional<std::vector<Ended>> Multi::run(Clock::time_point wake_at) {
  for (;;) {
    // Checking the token first means a cancelled token stops the run before curl does any work.
    if (cancel_.is_cancelled()) return std::nullopt;
    int running = 0;
    curl_multi_perform(multi_, &running);

    std::vector<Ended> ended;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      void* priv = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      auto* t = static_cast<Transfer*>(priv);
      const CURLcode code = msg->data.result;
      std::string error;
      // curl's own detailed message from the error buffer is preferred; the generic text for the
      // code is the fallback.
      if (code != CURLE_OK) error = t->error_buffer_[0] != '\0' ? t->error_buffer_.data() : curl_easy_strerror(code);
      ended.push_back(Ended{t, code, std::move(error)});
    }
    for (auto& e : ended) detach(*e.transfer);

    const auto now = Clock::now();
    const auto next = std::min(wake_at, end_stalled(now, ended));
    // The run also returns when nothing is left to drive and no wake time was given, since
    // otherwise it would poll forever.
    if (!ended.empty() || now >= wake_at || (active_.empty() && wake_at == Clock::time_point::max())) {
      // A cancellation that came during the round wins over any transfers that ended in it.
      if (cancel_.is_cancelled()) return std::nullopt;
      return ended;
    }

    long curl_ms = -1;
    curl_multi_timeout(multi_, &curl_ms);
    // A value of -1 means curl has no timer of its own, so only the driver's deadlines count.
    const auto wake = curl_ms >= 0 ? std::min(next, now + std::chrono::milliseconds(curl_ms)) : next;
    // Rounding up avoids waking just before the deadline and looping once more, and the clamp fits
    // the wait into the `int` that `curl_multi_poll` takes.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 0, INT_MAX)), nullptr);
  }
}

Status run_alone(const NetContext& ctx, Transfer& transfer) {
  // Checking before a multi handle is lent means nothing is sent when the token is already
  // cancelled.
  if (ctx.cancel.is_cancelled()) return fail(error::Cancelled{});
  Multi multi(*ctx.client, ctx.cancel);
  multi.add(transfer);
  auto ended = multi.run();
  if (!ended) return fail(error::Cancelled{});
  // With one transfer and no wake time, `run` returns only after that transfer ended, so the list
  // holds it.
  const Ended& end = ended->front();
  // A stop on this side is reported in place of the write error curl saw.
  if (transfer.stopped()) return fail(*transfer.stopped());
  // A refused transfer counts as a response: its non-2xx status is the outcome.
  if (end.code != CURLE_OK && !transfer.refused()) return fail(error::Network{end.error});
  return {};
}

Transfer::BodySink keep_body(std::string& body, std::size_t limit, std::string url) {
  return [&body, limit, url = std::move(url)](std::string_view piece) -> Status {
    // Body length never exceeds `limit`, so the subtraction cannot wrap. With a limit of 10, 8
    // bytes kept and a 3-byte piece, 3 > 2 fails.
    if (piece.size() > limit - body.size()) {
      return fail(error::Network{fmt::format("{}: reply larger than {} bytes", url, limit)});
    }
    body.append(piece);
    return {};
  };
}

}  // namespace tess::net::detail
