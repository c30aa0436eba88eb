#pragma once
// The one HTTP client of the core. It is built once with the launcher state and shared by every network
// operation and thread: one connection pool (HTTP/2 where the server offers it), the launcher's user
// agent, the proxies of the environment, http and https only, TLS always verified. Every operation
// receives a `NetContext`: a handle on that client and the cancellation token that its waits race against.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "build_settings/version.hpp"
#include "rt/cancel.hpp"

namespace tess::net {

// The proxies named by the environment (http_proxy, https_proxy, all_proxy, no_proxy), each read in lower
// case first, then in upper case. An empty variable counts as unset.
struct ProxySettings {
  std::string http;
  std::string https;
  std::string all;
  std::string no_proxy;

  static ProxySettings from_environment();
  static ProxySettings from_lookup(const std::function<std::optional<std::string>(const char*)>& getenv);

  // The proxy for a URL of that scheme, empty for a direct connection.
  const std::string& for_scheme(std::string_view scheme) const;
};

// The least the transfers of one driver (a request, or a download batch with its eight transfers), all
// together, must receive (heads and bodies) in each `window`; when they receive fewer, those that ran
// through the window end with `Network`. So a peer that trickles cannot hold a request while never going
// silent, and transfers that share a slow but steady link are not each held to the whole rate.
struct MinimumRate {
  std::size_t bytes;
  std::chrono::milliseconds window;
};

struct ClientSettings {
  std::string user_agent = "TessLauncher/" + std::string(build_settings::launcher_version());
  std::chrono::milliseconds connect_timeout{15'000};
  // Longest silence allowed while waiting for the head or the next piece of a body.
  std::chrono::milliseconds idle_limit{60'000};
  // 32 KiB a minute is about 4.4 kbit/s. A window as long as the idle limit: silence is reported as such,
  // a trickle as too slow. A request without a whole-exchange limit of its own gets the time its bytes
  // take at this rate (`exchange_time_limit`, net/request.hpp).
  MinimumRate min_rate{32u << 10, std::chrono::milliseconds(60'000)};
  // The download engine's waits between attempts: this much times the attempt number, or the delay that
  // the server asked for, cut to `retry_delay_cap`.
  std::chrono::milliseconds retry_base_delay{300};
  std::chrono::milliseconds retry_delay_cap{30'000};
  ProxySettings proxy = ProxySettings::from_environment();
#ifdef TESS_TEST_HOOKS
  // Certificate authorities (PEM) trusted in place of the system's: those of a loopback TLS server made
  // for a test. Certificates are still verified.
  std::string test_ca_pem;
#endif
};

class HttpClient {
 public:
  explicit HttpClient(ClientSettings settings);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const ClientSettings& settings() const { return settings_; }

  struct Shared;  // the connections, DNS answers and TLS sessions shared by every request
  Shared& shared() const { return *shared_; }

 private:
  ClientSettings settings_;
  std::unique_ptr<Shared> shared_;
};

using Client = std::shared_ptr<const HttpClient>;

struct NetContext {
  Client client;
  rt::CancelToken cancel;
};

// A new shared client and a fresh token that nothing cancels.
NetContext http_client(ClientSettings settings = {});

}  // namespace tess::net
