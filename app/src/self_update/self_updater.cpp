#include "self_update/self_updater.hpp"

#include <fmt/format.h>

#include <charconv>

#include "json/json.hpp"
#include "net/download.hpp"
#include "net/request.hpp"
#include "platform/files.hpp"
#include "self_update/minisign.hpp"

namespace tess::self_update {

namespace {

struct PendingUpdateView {
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  json::Value raw_json;
};

struct StartedData {
  std::optional<std::uint64_t> content_length;
};
struct ProgressData {
  std::uint64_t chunk_length = 0;
};
template <class Data> struct EventView {
  std::string event;
  Data data;
};
struct FinishedView {
  std::string event;
};

std::optional<std::uint64_t> content_length_of(const net::Headers& headers) {
  const auto text = net::find_header(headers, "content-length");
  if (!text) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), length);
  if (ec != std::errc{} || end != text->data() + text->size()) return std::nullopt;
  return length;
}

// The downloaded file, deleted unless it was moved into place.
struct UpdateFile {
  std::filesystem::path path;
  ~UpdateFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

// The release's signature, read with its signed claims before anything is downloaded: a signature that is
// not the key's minisign text can never install, and neither can one whose comment names another file or
// version. The comment ties the file to what the description offers (this platform's build at the offered
// version): the description is not signed, so without it a genuine signature of an older build would
// install that build under any version the description names.
Result<MinisignSignature> read_release_signature(std::string_view signature_file, const MinisignKey& key,
                                                 std::string_view platform, std::string_view version) {
  auto signature = read_minisign_signature(signature_file, key);
  if (!signature) return fail(signature.error());
  const SignedClaims claims = read_signed_claims(signature->trusted_comment);
  if (claims.file != release_file_name(platform)) {
    return fail(invalid_data(fmt::format("update signature is for the file \"{}\", not {}", claims.file,
                                         release_file_name(platform))));
  }
  if (claims.version != version) {
    return fail(invalid_data(
        fmt::format("update signature is for version \"{}\", not the offered {}", claims.version, version)));
  }
  return signature;
}

}  // namespace

}  // namespace tess::self_update

template <> struct tess::json::Record<tess::self_update::PendingUpdateView> {
  using T = tess::self_update::PendingUpdateView;
  static constexpr std::string_view name = "PendingUpdate";
  static constexpr auto fields = std::tuple{
      field("version", &T::version, Absent::Required), field("currentVersion", &T::current_version, Absent::Required),
      field("date", &T::date, Absent::Optional), field("body", &T::body, Absent::Optional),
      field("rawJson", &T::raw_json, Absent::Required)};
};
template <> struct tess::json::Record<tess::self_update::StartedData> {
  using T = tess::self_update::StartedData;
  static constexpr std::string_view name = "StartedData";
  static constexpr auto fields = std::tuple{field("contentLength", &T::content_length, Absent::Optional)};
};
template <> struct tess::json::Record<tess::self_update::ProgressData> {
  using T = tess::self_update::ProgressData;
  static constexpr std::string_view name = "ProgressData";
  static constexpr auto fields = std::tuple{field("chunkLength", &T::chunk_length, Absent::Required)};
};
template <class Data> struct tess::json::Record<tess::self_update::EventView<Data>> {
  using T = tess::self_update::EventView<Data>;
  static constexpr std::string_view name = "DownloadEvent";
  static constexpr auto fields =
      std::tuple{field("event", &T::event, Absent::Required), field("data", &T::data, Absent::Required)};
};
template <> struct tess::json::Record<tess::self_update::FinishedView> {
  using T = tess::self_update::FinishedView;
  static constexpr std::string_view name = "DownloadEvent";
  static constexpr auto fields = std::tuple{field("event", &T::event, Absent::Required)};
};

namespace tess::self_update {

std::string pending_update_json(const PendingUpdate& update) {
  return json::write_compact(
      PendingUpdateView{update.version, update.current_version, update.date, update.body, update.raw_json});
}

std::string download_event_json(const DownloadEvent& event) {
  switch (event.kind) {
    case DownloadEvent::Kind::Started:
      return json::write_compact(EventView<StartedData>{"Started", {event.content_length}});
    case DownloadEvent::Kind::Progress:
      return json::write_compact(EventView<ProgressData>{"Progress", {event.chunk_length}});
    case DownloadEvent::Kind::Finished:
      break;
  }
  return json::write_compact(FinishedView{"Finished"});
}

Result<std::optional<PendingUpdate>> SelfUpdater::check(const net::NetContext& ctx) const {
  // A release this build could never install is not worth offering.
  auto key = decode_minisign_key(settings_.public_key);
  if (!key) return fail(key.error());
  auto response = net::send(ctx, net::Request::get(settings_.endpoint));
  if (!response) return fail(response.error());
  if (response->status < 200 || response->status > 299) {
    return fail(http_status_error(settings_.endpoint, response->status));
  }
  auto release = json::parse<ReleaseDescription>(response->body);
  if (!release) return fail(release.error());
  // Not quoted: the version is the page's to show, and this one may be anything.
  if (!is_release_version(release->version)) return fail(invalid_data("the release's version is not a version"));
  if (!is_newer_version(release->version, settings_.current_version)) return std::nullopt;
  const auto target = release->platforms.find(settings_.platform);
  if (target == release->platforms.end()) {
    return fail(invalid_data(fmt::format("release {} has no build for {}", release->version, settings_.platform)));
  }
  if (auto signature = read_release_signature(target->second.signature, *key, settings_.platform, release->version);
      !signature) {
    return fail(signature.error());
  }
  auto raw = json::parse<json::Value>(response->body);
  if (!raw) return fail(raw.error());
  return PendingUpdate{release->version, settings_.current_version, release->pub_date, release->notes,
                       std::move(*raw), target->second};
}

Status SelfUpdater::download_and_install(const net::NetContext& ctx, const PendingUpdate& update,
                                         const DownloadEvents& events) const {
  if (!is_newer_version(update.version, settings_.current_version)) {
    return fail(invalid_data(fmt::format("release {} is not newer than {}", update.version, settings_.current_version)));
  }
  auto key = decode_minisign_key(settings_.public_key);
  if (!key) return fail(key.error());
  auto signature = read_release_signature(update.target.signature, *key, settings_.platform, update.version);
  if (!signature) return fail(signature.error());
  UpdateFile file{settings_.executable.parent_path() / (settings_.executable.filename().native() + ".update")};
  std::error_code ec;
  std::filesystem::remove(file.path, ec);
  if (ec) return fail(io_error(file.path, ec));

  bool started = false;
  const net::PieceObserver observer = [&](const net::Headers& headers, std::size_t piece) {
    if (!started) {
      started = true;
      events({DownloadEvent::Kind::Started, content_length_of(headers), 0});
    }
    events({DownloadEvent::Kind::Progress, std::nullopt, piece});
  };
  if (auto fetched = net::download_one(ctx, {update.target.url, file.path, std::nullopt, std::nullopt}, observer);
      !fetched) {
    return fail(fetched.error());
  }
  events({DownloadEvent::Kind::Finished, std::nullopt, 0});

  if (auto verified = verify_minisign(file.path, *signature, *key); !verified) return verified;
  // The new build keeps the rights the player gave the old one (never a set-id bit), and is on the disk
  // before its name is: a power cut leaves the old launcher or the whole new one.
  const auto current = std::filesystem::status(settings_.executable, ec);
  if (ec) return fail(io_error(settings_.executable, ec));
  return platform::move_into_place_durably(file.path, settings_.executable,
                                           current.permissions() & std::filesystem::perms::all);
}

}  // namespace tess::self_update
