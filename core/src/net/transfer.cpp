#include "net/transfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace tess::net::detail {

namespace {

// What every request of the launcher shares, whoever sends it.
void set_client_options(CURL* easy, const HttpClient& client) {
  const auto& s = client.settings();
  curl_easy_setopt(easy, CURLOPT_SHARE, client.shared().share);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, s.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
}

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
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n')) {
    v.remove_suffix(1);
  }
  return v;
}

std::string describe_idle(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("operation timed out: nothing received for {} s", limit.count() / 1000);
  return fmt::format("operation timed out: nothing received for {} ms", limit.count());
}

}  // namespace

Transfer::Transfer(const HttpClient& client, const Request& request, BodySink sink, Bodies bodies)
    : easy_(curl_easy_init()), sink_(std::move(sink)), bodies_(bodies) {
  if (easy_ == nullptr) std::abort();  // out of memory
  set_client_options(easy_, client);
  curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
  const auto& proxy = client.settings().proxy;
  curl_easy_setopt(easy_, CURLOPT_PROXY, proxy.for_scheme(scheme_of(request.url)).c_str());
  curl_easy_setopt(easy_, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_.data());
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  if (request.timeout) curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  for (const auto& [name, value] : request.headers) {
    header_list_ = curl_slist_append(header_list_, fmt::format("{}: {}", name, value).c_str());
  }
  if (header_list_ != nullptr) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, header_list_);
  if (request.method == Method::Post) {
    request_body_ = request.body.value_or(std::string{});
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body_.size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_body_.data());
  }
}

Transfer::~Transfer() {
  if (attached_ != nullptr) attached_->detach(*this);
  curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
}

std::uint16_t Transfer::status() const {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  return static_cast<std::uint16_t>(code);
}

std::string Transfer::effective_url() const {
  char* url = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
  return url != nullptr ? std::string(url) : std::string();
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::size_t n = size * count;
  t->last_activity_ = Clock::now();
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t->headers_.clear();  // a new response (a redirect or an interim answer came before)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->headers_.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  return n;
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::size_t n = size * count;
  t->last_activity_ = Clock::now();
  if (t->bodies_ == Bodies::SuccessOnly) {
    const auto status = t->status();
    if (status < 200 || status > 299) {
      t->refused_ = true;
      return 0;
    }
  }
  return t->sink_(std::string_view(data, n)) ? n : 0;
}

Multi::Multi(const HttpClient& client, const rt::CancelToken& cancel)
    : multi_(curl_multi_init()), cancel_(cancel), idle_limit_(client.settings().idle_limit) {
  if (multi_ == nullptr) std::abort();  // out of memory
  wake_on_cancel_ = cancel_.on_cancel([m = multi_] { curl_multi_wakeup(m); });
}

Multi::~Multi() {
  wake_on_cancel_.reset();
  for (Transfer* t : active_) {
    curl_multi_remove_handle(multi_, t->easy_);
    t->attached_ = nullptr;
  }
  curl_multi_cleanup(multi_);
}

void Multi::add(Transfer& transfer) {
  transfer.last_activity_ = Clock::now();
  transfer.attached_ = this;
  curl_multi_add_handle(multi_, transfer.easy_);
  active_.push_back(&transfer);
}

void Multi::detach(Transfer& transfer) {
  curl_multi_remove_handle(multi_, transfer.easy_);
  transfer.attached_ = nullptr;
  std::erase(active_, &transfer);
}

std::optional<std::vector<Ended>> Multi::run(Clock::time_point wake_at) {
  for (;;) {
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
      if (code != CURLE_OK) error = t->error_buffer_[0] != '\0' ? t->error_buffer_.data() : curl_easy_strerror(code);
      ended.push_back(Ended{t, code, std::move(error)});
    }
    for (auto& e : ended) detach(*e.transfer);

    const auto now = Clock::now();
    auto next = wake_at;
    for (std::size_t i = 0; i < active_.size();) {
      Transfer* t = active_[i];
      const auto idle_deadline = t->last_activity_ + idle_limit_;
      if (now >= idle_deadline) {
        ended.push_back(Ended{t, CURLE_OPERATION_TIMEDOUT, describe_idle(idle_limit_)});
        detach(*t);
        continue;
      }
      next = std::min(next, idle_deadline);
      ++i;
    }
    if (!ended.empty() || now >= wake_at || (active_.empty() && wake_at == Clock::time_point::max())) {
      if (cancel_.is_cancelled()) return std::nullopt;
      return ended;
    }

    long curl_ms = -1;
    curl_multi_timeout(multi_, &curl_ms);
    if (curl_ms >= 0) next = std::min(next, now + std::chrono::milliseconds(curl_ms));
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 0, INT_MAX)), nullptr);
  }
}

Status run_alone(const NetContext& ctx, Transfer& transfer) {
  if (ctx.cancel.is_cancelled()) return fail(error::Cancelled{});
  Multi multi(*ctx.client, ctx.cancel);
  multi.add(transfer);
  auto ended = multi.run();
  if (!ended) return fail(error::Cancelled{});
  const Ended& end = ended->front();
  if (end.code != CURLE_OK && !transfer.refused()) return fail(error::Network{end.error});
  return {};
}

}  // namespace tess::net::detail
