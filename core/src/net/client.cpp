#include "net/client.hpp"

#include <cstdlib>
#include <mutex>

#include "net/transfer.hpp"

namespace tess::net {

namespace {

void lock_shared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<HttpClient::Shared*>(user)->locks.at(static_cast<std::size_t>(data)).lock();
}

void unlock_shared(CURL*, curl_lock_data data, void* user) {
  static_cast<HttpClient::Shared*>(user)->locks.at(static_cast<std::size_t>(data)).unlock();
}

// curl's process-wide set-up (the TLS library among it) happens once, before the first client.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) std::abort();
  });
}

std::string first_set(const std::function<std::optional<std::string>(const char*)>& getenv, const char* lower,
                      const char* upper) {
  for (const char* name : {lower, upper}) {
    if (auto v = getenv(name); v && !v->empty()) return *v;
  }
  return {};
}

// Before 8.10, libcurl's shared TLS session cache hands the TLS library's own session object to every
// handshake that resumes it, and the TLS library changes that object during a handshake and when a session
// ticket arrives later, outside the share's lock: threads that connect at once would race on it. From 8.10
// on the cache keeps sessions serialised and gives each handshake its own copy. Without the share, each
// request keeps its own sessions, and the connections a multi handle keeps are still reused.
bool tls_sessions_shareable() {
  constexpr unsigned kSerialisedSessionCache = 0x080a00;  // 8.10.0
  return curl_version_info(CURLVERSION_NOW)->version_num >= kSerialisedSessionCache;
}

}  // namespace

ProxySettings ProxySettings::from_lookup(const std::function<std::optional<std::string>(const char*)>& getenv) {
  ProxySettings p;
  p.http = first_set(getenv, "http_proxy", "HTTP_PROXY");
  p.https = first_set(getenv, "https_proxy", "HTTPS_PROXY");
  p.all = first_set(getenv, "all_proxy", "ALL_PROXY");
  p.no_proxy = first_set(getenv, "no_proxy", "NO_PROXY");
  return p;
}

ProxySettings ProxySettings::from_environment() {
  return from_lookup([](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read once while building the client
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  });
}

const std::string& ProxySettings::for_scheme(std::string_view scheme) const {
  if (scheme == "http" && !http.empty()) return http;
  if (scheme == "https" && !https.empty()) return https;
  return all;
}

HttpClient::HttpClient(ClientSettings settings)
    : settings_(std::move(settings)), shared_(std::make_unique<Shared>()) {
  init_curl_once();
  shared_->share = curl_share_init();
  if (shared_->share == nullptr) std::abort();  // out of memory: no client can exist
  curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, lock_shared);
  curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, unlock_shared);
  curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
  // Connections are not shared here: libcurl does not support one connection cache used by threads that
  // transfer at once. They stay in the multi handles that the pool lends (net/multi_pool.hpp).
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  if (tls_sessions_shareable()) curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() {
  // The cached connections may still name the share's DNS entries: they close first.
  shared_->multis.close_idle();
  curl_share_cleanup(shared_->share);
}

NetContext http_client(ClientSettings settings) {
  return NetContext{std::make_shared<const HttpClient>(std::move(settings)), rt::CancelToken{}};
}

}  // namespace tess::net
