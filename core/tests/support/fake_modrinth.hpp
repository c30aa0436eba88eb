#pragma once
// The Modrinth API v2 and its file host on loopback, in the service's real shapes: the versions of a project
// (filtered by the loaders and game versions of the query), one version, project summaries, versions by file
// hash and their updates, and the search. It starts with the real documents of fixtures/real/modrinth and
// takes versions of its own (a modpack's releases, say) whose files it serves on its file host.
//
// The API has a server of its own, so `max_in_flight` counts Modrinth requests only; a rate-limit mode
// answers 429 and a delay keeps replies in flight long enough for concurrency to show.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "support/fake_http.hpp"

namespace tess::test {

// A ZIP archive holding the entries (name, content) in order; a name ending in "/" is a folder entry.
std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& entries);

class FakeModrinth {
 public:
  FakeModrinth();

  // ".../v2", as the launcher's endpoint set names it.
  std::string api_base() const;
  FakeHttpServer& api() { return api_; }
  FakeHttpServer& files() { return files_; }

  // Real project ids and versions of the fixtures.
  static constexpr std::string_view kLithium = "gvQqBUqZ";
  static constexpr std::string_view kSodium = "AANobbMI";

  // A dependency of a new version; a side left out is written as null.
  struct NewDependency {
    std::optional<std::string> project;
    std::optional<std::string> version;
    std::string type = "required";
  };
  // A version as the service writes it (keys the launcher skips included), with one file whose bytes the
  // file host serves at {files}/data/<project>/versions/<id>/<file name>.
  struct NewVersion {
    std::string project;
    std::string id;
    std::string version_number;
    std::string version_type = "release";
    std::string date_published;
    std::vector<std::string> game_versions;
    std::vector<std::string> loaders = {"fabric"};
    std::string file_name;
    std::string content;
  };
  // Listed after the versions already known of its project, the way the service lists newest first.
  json::Value add_version(const NewVersion& version, const std::vector<NewDependency>& dependencies = {});

  // A project summary that /projects answers from now on (replacing one with the same id).
  void add_project(const std::string& id, const std::string& slug, const std::string& title,
                   const std::string& description, std::optional<std::string> icon_url);

  // The next `count` API requests answer 429, with that Retry-After header when given.
  void rate_limit(std::size_t count, std::optional<std::string> retry_after = std::nullopt);
  // Every API reply waits this long before its head.
  void delay_replies(std::chrono::milliseconds delay);

  std::size_t max_in_flight() const { return api_.max_in_flight(); }
  std::size_t api_requests() const { return api_.total_count(); }

 private:
  void serve_project(const std::string& project);
  void serve_version(const json::Value& version);
  Reply answer(const RecordedRequest& request, const std::function<Reply(const RecordedRequest&)>& body);
  void route(std::string path, std::function<Reply(const RecordedRequest&)> handler);

  FakeHttpServer api_;
  FakeHttpServer files_;
  mutable std::mutex mutex_;
  std::vector<json::Value> versions_;
  std::map<std::string, json::Value, std::less<>> projects_;
  std::string search_json_;
  std::size_t limited_ = 0;
  std::optional<std::string> retry_after_;
  std::chrono::milliseconds delay_{0};
};

}  // namespace tess::test
