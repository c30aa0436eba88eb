#pragma once
// A scriptable HTTP server on loopback for the core's network tests. Each path gets a reply, a sequence of
// replies (the last one repeats) or a handler; replies can be slowed, stalled, delayed or redirected. The
// server records every request and the largest number of requests it was answering at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/patience.hpp"

namespace tess::test {

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type = "application/octet-stream";
  std::chrono::milliseconds head_delay{0};     // silence before the head
  std::size_t piece_size = 0;                  // body sent in pieces of this size (0: at once)
  std::chrono::milliseconds piece_delay{0};    // pause before each piece
  std::optional<std::size_t> stall_after;      // send this many body bytes, then go silent
  std::optional<std::size_t> flood;            // send `body` over and over in chunks, with no length declared

  static Reply ok(std::string body);
  static Reply json(std::string body);
  static Reply status_only(int status, std::string body = {});
  static Reply redirect(std::string location, int status = 302);
  // A body that looks endless to the client: `pattern` repeated without a declared length, chunk after
  // chunk, for as long as the client reads, stopping only after `bytes` (a bound for the machine's sake).
  static Reply endless(std::size_t bytes, std::string pattern = std::string(64 * 1024, 'x'));

  Reply& header(std::string name, std::string value);
  Reply& retry_after(std::string value) { return header("Retry-After", std::move(value)); }
  Reply& slow(std::size_t piece, std::chrono::milliseconds delay);
  Reply& stall(std::size_t after_bytes);
  Reply& delay_head(std::chrono::milliseconds delay);
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string target;  // as sent: path and query, or the absolute form through a proxy
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
  // The percent-decoded value of a parameter of the query ("" for a key without "="), or none.
  std::optional<std::string> query(std::string_view key) const;
};

class FakeHttpServer {
 public:
  FakeHttpServer();
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string base_url() const;
  std::string url(std::string_view path) const;

  // Unscripted paths answer 404.
  void serve(std::string path, Reply reply);
  void serve_sequence(std::string path, std::vector<Reply> replies);
  void serve_with(std::string path, std::function<Reply(const RecordedRequest&)> handler);

  std::size_t count(std::string_view path) const;
  std::size_t total_count() const;
  std::vector<RecordedRequest> requests(std::string_view path) const;
  std::vector<RecordedRequest> all_requests() const;
  // The most requests that were being answered at the same moment.
  std::size_t max_in_flight() const;
  // Waits (bounded) until `path` has been requested at least `n` times.
  bool wait_for_count(std::string_view path, std::size_t n,
                      std::chrono::milliseconds limit = kPatience) const;

  // Lets every stalled or delayed reply go (they end at once); also done when the server stops.
  void release_all();
  // From now on every body goes out in pieces of `piece` bytes, each after `delay`, unless its reply sets
  // its own pace.
  void slow_down(std::size_t piece, std::chrono::milliseconds delay);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tess::test
