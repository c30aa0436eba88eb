#include "support/fake_http.hpp"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "rt/cancel.hpp"

namespace tess::test {

using namespace std::chrono_literals;

Reply Reply::ok(std::string body) {
  Reply r;
  r.body = std::move(body);
  return r;
}

Reply Reply::json(std::string body) {
  Reply r = ok(std::move(body));
  r.content_type = "application/json";
  return r;
}

Reply Reply::status_only(int status, std::string body) {
  Reply r = ok(std::move(body));
  r.status = status;
  return r;
}

Reply Reply::redirect(std::string location, int status) {
  Reply r = status_only(status);
  return r.header("Location", std::move(location));
}

Reply Reply::endless(std::size_t bytes, std::string pattern) {
  Reply r = ok(std::move(pattern));
  r.flood = bytes;
  return r;
}

Reply& Reply::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Reply& Reply::slow(std::size_t piece, std::chrono::milliseconds delay) {
  piece_size = piece;
  piece_delay = delay;
  return *this;
}

Reply& Reply::stall(std::size_t after_bytes) {
  stall_after = after_bytes;
  return *this;
}

Reply& Reply::delay_head(std::chrono::milliseconds delay) {
  head_delay = delay;
  return *this;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                     return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                   })) {
      return v;
    }
  }
  return std::nullopt;
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> RecordedRequest::query(std::string_view key) const {
  const auto q = target.find('?');
  if (q == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(target).substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    const auto eq = pair.find('=');
    if (percent_decode(pair.substr(0, eq)) == key) {
      return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
    }
  }
  return std::nullopt;
}

namespace {
// Longest a stalled reply waits for its release: past any test's own limits, short enough to never hang.
constexpr auto kStallLimit = 60s;

// Scripted replies are shared, not copied, by the requests they answer: bodies may be large.
struct Route {
  std::vector<std::shared_ptr<const Reply>> sequence;
  std::function<Reply(const RecordedRequest&)> handler;
  std::size_t served = 0;
};
}  // namespace

struct FakeHttpServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  rt::CancelToken released;

  mutable std::mutex mutex;
  mutable std::condition_variable recorded_cv;
  std::map<std::string, Route, std::less<>> routes;
  std::vector<RecordedRequest> recorded;

  std::size_t slow_piece = 0;  // the pace of `slow_down`, under the mutex
  std::chrono::milliseconds slow_delay{0};

  std::atomic<std::size_t> in_flight = 0;
  std::atomic<std::size_t> most_in_flight = 0;

  // Counts a request as in flight for as long as the guard lives (the reply's body provider holds it).
  std::shared_ptr<void> enter() {
    std::size_t now = ++in_flight;
    std::size_t seen = most_in_flight.load();
    while (now > seen && !most_in_flight.compare_exchange_weak(seen, now)) {
    }
    return std::shared_ptr<void>(nullptr, [this](void*) { --in_flight; });
  }

  std::shared_ptr<const Reply> pick(const RecordedRequest& req) {
    std::lock_guard lock(mutex);
    auto it = routes.find(req.path);
    if (it == routes.end()) return std::make_shared<const Reply>(Reply::status_only(404, "not scripted"));
    Route& route = it->second;
    std::shared_ptr<const Reply> reply;
    if (route.handler) {
      reply = std::make_shared<const Reply>(route.handler(req));
    } else {
      reply = route.sequence[std::min(route.served, route.sequence.size() - 1)];
      ++route.served;
    }
    if (slow_piece == 0 || reply->piece_size > 0) return reply;
    auto paced = std::make_shared<Reply>(*reply);
    paced->slow(slow_piece, slow_delay);
    return paced;
  }

  void handle(const httplib::Request& hreq, httplib::Response& hres) {
    auto guard = enter();
    RecordedRequest req{hreq.method, hreq.path, hreq.target, {}, hreq.body};
    for (const auto& [k, v] : hreq.headers) req.headers.emplace_back(k, v);
    {
      std::lock_guard lock(mutex);
      recorded.push_back(req);
    }
    recorded_cv.notify_all();

    std::shared_ptr<const Reply> shared = pick(req);
    const Reply& reply = *shared;
    if (reply.head_delay.count() > 0 && !released.sleep_for(reply.head_delay)) {
      hres.status = 503;
      return;
    }
    hres.status = reply.status;
    for (const auto& [k, v] : reply.headers) hres.set_header(k, v);
    if (reply.flood) {
      hres.set_chunked_content_provider(
          shared->content_type, [this, shared, guard, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
            const Reply& r = *shared;
            if (sent >= *r.flood || released.is_cancelled()) return false;  // drop the connection
            if (!sink.write(r.body.data(), r.body.size())) return false;      // the client went away
            sent += r.body.size();
            return true;
          });
      return;
    }
    if (reply.body.empty() && !reply.stall_after) {
      hres.set_content("", reply.content_type);
      return;
    }
    // With a stall the head announces more than is ever sent, so the client waits for the rest.
    const std::size_t length = std::max<std::size_t>(shared->body.size(), shared->stall_after.value_or(0) + 1);
    hres.set_content_provider(
        length, shared->content_type,
        [this, shared, guard](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          const Reply& r = *shared;
          const std::size_t limit = r.stall_after ? std::min(*r.stall_after, r.body.size()) : r.body.size();
          if (offset >= limit) {
            if (r.stall_after) released.sleep_for(kStallLimit);
            return false;  // drop the connection
          }
          if (r.piece_delay.count() > 0 && !released.sleep_for(r.piece_delay)) return false;
          const std::size_t end = r.piece_size > 0 ? std::min(limit, offset + r.piece_size) : limit;
          sink.write(r.body.data() + offset, end - offset);
          return true;
        });
  }
};

FakeHttpServer::FakeHttpServer() : impl_(std::make_unique<Impl>()) {
  auto& s = impl_->server;
  s.new_task_queue = [] { return new httplib::ThreadPool(32); };
  s.set_keep_alive_max_count(100000);
  s.set_tcp_nodelay(true);  // heads and bodies go out as separate writes
  s.set_payload_max_length(64u << 20);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
  // A request that declares neither a length nor chunks has no body (as `curl -X POST URL` sends it); the
  // server library would wait for the connection to close instead and then answer 400.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "POST" || req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    impl_->handle(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  s.Get(".*", handler);
  s.Post(".*", handler);
  impl_->port = s.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // A stop that comes before the accept loop runs is lost, so the server is only handed out running.
  for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i) std::this_thread::sleep_for(1ms);
}

FakeHttpServer::~FakeHttpServer() {
  impl_->released.cancel();
  impl_->server.stop();
  impl_->thread.join();
}

std::string FakeHttpServer::base_url() const { return fmt::format("http://127.0.0.1:{}", impl_->port); }

std::string FakeHttpServer::url(std::string_view path) const { return base_url() + std::string(path); }

void FakeHttpServer::serve(std::string path, Reply reply) { serve_sequence(std::move(path), {std::move(reply)}); }

void FakeHttpServer::serve_sequence(std::string path, std::vector<Reply> replies) {
  std::vector<std::shared_ptr<const Reply>> sequence;
  for (auto& r : replies) sequence.push_back(std::make_shared<const Reply>(std::move(r)));
  std::lock_guard lock(impl_->mutex);
  impl_->routes[std::move(path)] = Route{std::move(sequence), {}, 0};
}

void FakeHttpServer::serve_with(std::string path, std::function<Reply(const RecordedRequest&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[std::move(path)] = Route{{}, std::move(handler), 0};
}

std::size_t FakeHttpServer::count(std::string_view path) const { return requests(path).size(); }

std::size_t FakeHttpServer::total_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded.size();
}

std::vector<RecordedRequest> FakeHttpServer::requests(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->recorded) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

std::vector<RecordedRequest> FakeHttpServer::all_requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

std::size_t FakeHttpServer::max_in_flight() const { return impl_->most_in_flight.load(); }

bool FakeHttpServer::wait_for_count(std::string_view path, std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->recorded_cv.wait_for(lock, limit, [&] {
    return static_cast<std::size_t>(std::count_if(impl_->recorded.begin(), impl_->recorded.end(),
                                                  [&](const RecordedRequest& r) { return r.path == path; })) >= n;
  });
}

void FakeHttpServer::release_all() { impl_->released.cancel(); }

void FakeHttpServer::slow_down(std::size_t piece, std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mutex);
  impl_->slow_piece = piece;
  impl_->slow_delay = delay;
}

}  // namespace tess::test
