/*
 * Serves a Modrinth-style v2 API on one loopback server (api_) and version files on another
 * (files_). It starts from JSON fixtures and tests can add projects, versions and files to it.
 * Every API route is registered through route(), which wraps its handler in answer(). answer
 * applies the test-set rate limit and head delay before the handler runs. Handlers search
 * versions_ and projects_ under mutex_ on each request, so versions added later show up in the
 * version, project-version and hash queries without re-registering those routes.
 */
#include "support/fake_modrinth.hpp"

#include <zip.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "json/json.hpp"
#include "support/fake_vendor.hpp"

namespace tess::test {

namespace {

// Reads a fixture in binary form from the directory given by TESS_FIXTURES_DIR, under its
// "modrinth" folder.
std::string read_fixture(std::string_view relative) {
  std::ifstream in(std::string(TESS_FIXTURES_DIR) + "/modrinth/" + std::string(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Throws with the reader's message, so a broken fixture fails the fake's construction instead of
// serving partial data.
json::Value parse_value(std::string_view text) {
  auto value = json::read_bytes<json::Value>(text);
  if (!value) throw std::runtime_error("fixture does not parse: " + value.error().to_string());
  return std::move(*value);
}

// Keeps only the string items. A null pointer, a non-array value or an array of non-strings gives
// an empty list.
std::vector<std::string> string_list(const json::Value* value) {
  std::vector<std::string> out;
  if (value == nullptr || value->if_array() == nullptr) return out;
  for (const auto& item : *value->if_array()) {
    if (const auto* s = item.if_string()) out.push_back(*s);
  }
  return out;
}

std::string text_of(const json::Value& value, std::string_view key) {
  const json::Value* member = value.find(key);
  return member != nullptr && member->if_string() != nullptr ? *member->if_string() : std::string();
}

// False when either list is empty. A version with no loaders therefore never matches a non-empty
// filter, and an empty request list matches nothing.
bool shares_any(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::any_of(a.begin(), a.end(), [&](const std::string& x) { return std::find(b.begin(), b.end(), x) != b.end(); });
}

// True when any file of the version lists this sha1, so a version with several files can be found
// by any of them.
bool has_file_hash(const json::Value& version, const std::string& sha1) {
  const json::Value* files = version.find("files");
  if (files == nullptr || files->if_array() == nullptr) return false;
  for (const auto& file : *files->if_array()) {
    const json::Value* hashes = file.find("hashes");
    if (hashes != nullptr && text_of(*hashes, "sha1") == sha1) return true;
  }
  return false;
}

Reply json_reply(const json::Value& value) { return Reply::json(json::write_compact(value)); }

}  // namespace

// Builds a ZIP archive in memory from name and content pairs. A name ending in '/' becomes a
// directory entry, and a repeated name replaces the earlier entry because of ZIP_FL_OVERWRITE.
std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot start a ZIP archive");
  // zip_close releases the source the archive was opened on. This extra reference keeps the buffer
  // alive so the finished bytes can be read back, and it is dropped by the zip_source_free at the
  // end.
  zip_source_keep(buffer);
  for (const auto& [name, content] : entries) {
    if (name.ends_with('/')) {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // The buffer source borrows the content without copying it. `entries` outlives the zip_close
    // that reads it.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      // The archive took no ownership of a source it failed to add, so it is freed here before
      // throwing.
      zip_source_free(source);
      throw std::runtime_error("cannot add " + name);
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot finish a ZIP archive");
  zip_stat_t stat;
  zip_source_stat(buffer, &stat);
  std::string bytes(stat.size, '\0');
  zip_source_open(buffer);
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

FakeModrinth::FakeModrinth() {
  json::Value versions = parse_value(read_fixture("project_versions_lithium.json"));
  // Copies each fixture version into versions_, which later handlers search in order. The first
  // version holding a hash or id wins.
  for (auto& version : *versions.if_array()) versions_.push_back(std::move(version));
  json::Value projects = parse_value(read_fixture("projects_multi.json"));
  for (auto& project : *projects.if_array()) {
    projects_.emplace(text_of(project, "id"), std::move(project));
  }
  search_json_ = read_fixture("search.json");

  for (const auto& version : versions_) serve_version(version);
  // Only this project gets a version-list route from the fixtures. Other projects get one when
  // add_version sees their first version.
  serve_project(std::string(kLithium));
  route("/v2/projects", [this](const RecordedRequest& request) {
    // Expects `ids` as a JSON array in the query, such as ids=["a","b"]. Unknown ids are skipped,
    // results follow the request's order, and text that is not a JSON array gives 400.
    auto ids = json::read_bytes<std::vector<std::string>>(request.query("ids").value_or(""));
    if (!ids) return Reply::status_only(400, "bad ids");
    json::Value::Array found;
    std::lock_guard lock(mutex_);
    for (const auto& id : *ids) {
      if (auto it = projects_.find(id); it != projects_.end()) found.push_back(it->second);
    }
    return json_reply(json::Value(std::move(found)));
  });
  // Maps each posted sha1 to the first version holding it. Hashes with no owner are left out of
  // the map rather than mapped to null.
  route("/v2/version_files", [this](const RecordedRequest& request) {
    auto body = json::read_bytes<json::Value>(request.body);
    if (!body) return Reply::status_only(400, "bad body");
    json::Value map = json::Value::object({});
    std::lock_guard lock(mutex_);
    for (const auto& hash : string_list(body->find("hashes"))) {
      for (const auto& version : versions_) {
        if (has_file_hash(version, hash)) {
          map[hash] = version;
          break;
        }
      }
    }
    return json_reply(map);
  });
  route("/v2/version_files/update", [this](const RecordedRequest& request) {
    auto body = json::read_bytes<json::Value>(request.body);
    if (!body) return Reply::status_only(400, "bad body");
    const auto loaders = string_list(body->find("loaders"));
    const auto games = string_list(body->find("game_versions"));
    json::Value map = json::Value::object({});
    std::lock_guard lock(mutex_);
    for (const auto& hash : string_list(body->find("hashes"))) {
      // Finds the version that owns the hash, then looks for the newest version of the same
      // project that shares at least one loader and one game version with the request.
      auto owner = std::find_if(versions_.begin(), versions_.end(), [&](const json::Value& v) { return has_file_hash(v, hash); });
      if (owner == versions_.end()) continue;
      const std::string project = text_of(*owner, "project_id");
      const json::Value* newest = nullptr;
      for (const auto& v : versions_) {
        if (text_of(v, "project_id") != project || !shares_any(string_list(v.find("loaders")), loaders) ||
            !shares_any(string_list(v.find("game_versions")), games)) {
          continue;
        }
        // date_published is compared as text, which orders timestamps of one fixed format
        // correctly. On equal dates the earlier entry in versions_ is kept, and the result may be
        // the owning version itself.
        if (newest == nullptr || text_of(v, "date_published") > text_of(*newest, "date_published")) newest = &v;
      }
      if (newest != nullptr) map[hash] = *newest;
    }
    return json_reply(map);
  });
  // Returns the fixture unchanged whatever the query says.
  route("/v2/search", [this](const RecordedRequest&) { return Reply::json(search_json_); });
}

std::string FakeModrinth::api_base() const { return api_.url("/v2"); }

void FakeModrinth::route(std::string path, std::function<Reply(const RecordedRequest&)> handler) {
  // An empty handler registers nothing, so its path keeps the server's unscripted 404.
  if (!handler) return;
  api_.serve_with(std::move(path), [this, handler = std::move(handler)](const RecordedRequest& request) {
    return answer(request, handler);
  });
}

// Takes a snapshot of the delay and uses up one rate-limited reply while holding the lock. It then
// releases the lock before calling the handler, because the handlers lock the same non-recursive
// mutex.
Reply FakeModrinth::answer(const RecordedRequest& request, const std::function<Reply(const RecordedRequest&)>& body) {
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mutex_);
    delay = delay_;
    // Each request, on any route, uses up one limited reply. After rate_limit(2, "1") the first
    // two requests get 429 with "Retry-After: 1" and the third is answered normally.
    if (limited_ > 0) {
      --limited_;
      Reply reply = Reply::status_only(429, R"({"error":"ratelimited"})");
      if (retry_after_) reply.retry_after(*retry_after_);
      return reply.delay_head(delay);
    }
  }
  return body(request).delay_head(delay);
}

void FakeModrinth::serve_project(const std::string& project) {
  route("/v2/project/" + project + "/version", [this, project](const RecordedRequest& request) {
    // Each filter is a JSON array in the query. A missing filter or "[]" means no filtering on
    // that field, while text that is not a JSON array gives 400.
    auto loaders = json::read_bytes<std::vector<std::string>>(request.query("loaders").value_or("[]"));
    auto games = json::read_bytes<std::vector<std::string>>(request.query("game_versions").value_or("[]"));
    if (!loaders || !games) return Reply::status_only(400, "bad filter");
    json::Value::Array found;
    std::lock_guard lock(mutex_);
    for (const auto& v : versions_) {
      if (text_of(v, "project_id") != project) continue;
      if (!loaders->empty() && !shares_any(string_list(v.find("loaders")), *loaders)) continue;
      if (!games->empty() && !shares_any(string_list(v.find("game_versions")), *games)) continue;
      found.push_back(v);
    }
    return json_reply(json::Value(std::move(found)));
  });
}

void FakeModrinth::serve_version(const json::Value& version) {
  const std::string id = text_of(version, "id");
  // The version is looked up when a request arrives rather than captured, and the first entry with
  // that id is returned.
  route("/v2/version/" + id, [this, id](const RecordedRequest&) {
    std::lock_guard lock(mutex_);
    for (const auto& v : versions_) {
      if (text_of(v, "id") == id) return json_reply(v);
    }
    return Reply::status_only(404, R"({"error":"not_found"})");
  });
}

json::Value FakeModrinth::add_version(const NewVersion& v, const std::vector<NewDependency>& dependency_list) {
  const std::string path = fmt::format("/data/{}/versions/{}/{}", v.project, v.id, v.file_name);
  files_.serve(path, Reply::ok(v.content));
  json::Value::Array games(v.game_versions.begin(), v.game_versions.end());
  json::Value::Array loaders(v.loaders.begin(), v.loaders.end());
  json::Value file = json::Value::object(
      {{"hashes", json::Value::object({{"sha1", sha1_hex(v.content)}, {"sha512", std::string(128, '0')}})},
       {"url", files_.url(path)},
       {"filename", v.file_name},
       {"primary", true},
       {"size", static_cast<std::uint64_t>(v.content.size())},
       {"file_type", nullptr}});
  json::Value::Array dependencies;
  for (const auto& d : dependency_list) {
    // A dependency's version or project id is null when the test leaves it unset.
    dependencies.push_back(json::Value::object({{"version_id", d.version ? json::Value(*d.version) : json::Value(nullptr)},
                                                {"project_id", d.project ? json::Value(*d.project) : json::Value(nullptr)},
                                                {"file_name", nullptr},
                                                {"dependency_type", d.type}}));
  }
  json::Value version = json::Value::object({{"game_versions", json::Value(std::move(games))},
                                             {"loaders", json::Value(std::move(loaders))},
                                             {"id", v.id},
                                             {"project_id", v.project},
                                             {"author_id", "uZ7g5nAT"},
                                             {"featured", false},
                                             {"name", v.version_number},
                                             {"version_number", v.version_number},
                                             {"changelog", ""},
                                             {"date_published", v.date_published},
                                             {"downloads", 0},
                                             {"version_type", v.version_type},
                                             {"status", "listed"},
                                             {"files", json::Value::array({file})},
                                             {"dependencies", json::Value(std::move(dependencies))}});
  bool new_project = false;
  {
    std::lock_guard lock(mutex_);
    // Decided under the lock before the version is appended, so only the first version of a
    // project registers that project's version route. Fixture projects already have versions, so
    // this is false for them.
    new_project = std::none_of(versions_.begin(), versions_.end(),
                               [&](const json::Value& known) { return text_of(known, "project_id") == v.project; });
    versions_.push_back(version);
  }
  if (new_project) serve_project(v.project);
  serve_version(version);
  return version;
}

void FakeModrinth::add_project(const std::string& id, const std::string& slug, const std::string& title,
                               const std::string& description, std::optional<std::string> icon_url) {
  json::Value project = json::Value::object({{"id", id},
                                             {"slug", slug},
                                             {"project_type", "mod"},
                                             {"title", title},
                                             {"description", description},
                                             {"icon_url", icon_url ? json::Value(*icon_url) : json::Value(nullptr)}});
  std::lock_guard lock(mutex_);
  // An existing project with the same id is replaced, so tests can change a fixture project's
  // metadata.
  projects_.insert_or_assign(id, std::move(project));
}

void FakeModrinth::rate_limit(std::size_t count, std::optional<std::string> retry_after) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier limit, and a count of 0 turns it off. The Retry-After value goes only on
  // the 429 replies.
  limited_ = count;
  retry_after_ = std::move(retry_after);
}

void FakeModrinth::delay_replies(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  // Read by answer() on each request, so the delay applies to later replies, including
  // rate-limited ones, until it is changed.
  delay_ = delay;
}

}  // namespace tess::test
