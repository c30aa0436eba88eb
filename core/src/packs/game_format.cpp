#include "packs/game_format.hpp"

#include "fs/data_dir.hpp"
#include "install/version_file.hpp"
#include "json/detail/utf8.hpp"
#include "json/json.hpp"
#include "log/log.hpp"
#include "net/download.hpp"
#include "packs/zip_reader.hpp"

namespace tess::packs {

namespace {

constexpr std::string_view kTarget = "tess_core::catalog";
constexpr std::uint64_t kLargestVersionEntry = 16u << 20;

std::optional<PackFormat> resource_format(const json::Value& pack_version) {
  if (const std::optional<std::uint32_t> n = pack_number(&pack_version)) return PackFormat{*n, 0};
  if (pack_version.if_object() == nullptr) return std::nullopt;
  if (const json::Value* resource = pack_version.find("resource")) return parse_pack_format(*resource);
  const std::optional<std::uint32_t> major = pack_number(pack_version.find("resource_major"));
  if (!major) return std::nullopt;
  return PackFormat{*major, pack_number(pack_version.find("resource_minor")).value_or(0)};
}

Result<std::filesystem::path> fetch_client_jar(const net::NetContext& ctx, const std::filesystem::path& data_dir,
                                               const endpoints::MojangEndpoints& endpoints, std::string_view version) {
  Result<install::VersionJson> description = install::resolve_version_json(ctx, data_dir, endpoints, version);
  if (!description) return fail(description.error());
  Result<std::filesystem::path> jar = fs::client_jar_file(data_dir, version);
  if (!jar) return fail(jar.error());
  const install::DownloadInfo& client = description->downloads.client;
  if (Result<bool> fetched = net::download_one(ctx, {client.url, *jar, client.sha1, client.size}); !fetched) {
    return fail(fetched.error());
  }
  return jar;
}

void warn(std::string message, std::string_view version, const CoreError& error) {
  log::warn(kTarget, std::move(message), {{"minecraft", std::string(version)}, {"error", core_error_display(error)}});
}

}  // namespace

Result<std::optional<PackFormat>> read_game_pack_format(const std::filesystem::path& client_jar) {
  Result<ZipReader> jar = ZipReader::open(client_jar);
  if (!jar) return fail(jar.error());
  const std::optional<ZipReader::Entry> entry = jar->find("version.json");
  if (!entry) return std::nullopt;
  auto bytes = jar->read(*entry, kLargestVersionEntry);
  if (!bytes) return fail(io_error_kind(client_jar, std::move(bytes.error())));
  if (!json::detail::valid_utf8(*bytes)) return fail(io_error_kind(client_jar, "stream did not contain valid UTF-8"));
  auto parsed = json::read_text<json::Value>(*bytes);
  if (!parsed) return fail(json::to_core_error(parsed.error()));
  const json::Value* pack_version = parsed->find("pack_version");
  if (pack_version == nullptr) return std::nullopt;
  return resource_format(*pack_version);
}

std::optional<PackFormat> game_pack_format(const net::NetContext& ctx, const std::filesystem::path& data_dir,
                                           const endpoints::MojangEndpoints& endpoints, std::string_view version) {
  Result<std::filesystem::path> jar = fetch_client_jar(ctx, data_dir, endpoints, version);
  if (!jar) {
    warn("client jar unavailable, packs unchecked", version, jar.error());
    return std::nullopt;
  }
  Result<std::optional<PackFormat>> format = read_game_pack_format(*jar);
  if (!format) {
    warn("cannot read the pack format", version, format.error());
    return std::nullopt;
  }
  return *format;
}

}  // namespace tess::packs
