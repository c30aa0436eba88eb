#pragma once
// The answers of the mods commands and of begin_microsoft_login as the page reads them: compact JSON,
// keys in a fixed order, every key always present (an absent value is null), unsigned counts as plain
// integers, enumerations as their exact texts.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "mods/install_plan.hpp"
#include "mods/views.hpp"

namespace tess::shell {

struct PackView {
  std::string name;
  std::string version_number;
  std::uint64_t mod_count = 0;
  std::vector<std::string> files;
};

struct InstalledModView {
  std::string project;
  std::string slug;
  std::string name;
  std::string description;
  std::optional<std::string> icon_url;
  std::string version;
  bool enabled = true;
  bool explicit_choice = true;
  bool stale = false;
  bool provided_by_pack = false;
};

struct ModsOverview {
  std::string minecraft;
  std::optional<std::string> loader;
  std::optional<PackView> pack;
  std::vector<InstalledModView> installed;
  std::vector<std::string> manual;
  bool pending = false;
};

using HitState = mods::ProjectState;

struct SearchHitView {
  std::string project;
  std::string slug;
  std::string title;
  std::string description;
  std::optional<std::string> icon_url;
  std::uint64_t downloads = 0;
  std::string author;
  HitState state{};
};

struct SearchPageView {
  std::vector<SearchHitView> hits;
  std::uint32_t total = 0;
  std::uint32_t offset = 0;
};

struct VersionView {
  std::string id;
  std::string name;
  std::string version_type;
  std::string date_published;
};

struct ProjectVersionsView {
  std::string project;
  std::vector<VersionView> versions;
};

// The blockers (tagged by "kind") and conflicts of an install plan are the core's own.
using mods::AlreadyInPack;
using mods::InstallBlocker;
using mods::InstallConflict;
using mods::MissingDependency;
using mods::NoCompatibleVersion;
using mods::Unavailable;

struct InstallPlan {
  std::vector<std::string> adds;
  std::vector<InstallBlocker> blockers;
  std::vector<InstallConflict> conflicts;
  bool installable = false;
};

struct ModImportCandidate {
  std::string project;
  std::string slug;
  std::string title;
  std::optional<std::string> icon_url;
  std::string file_name;
  std::string version_number;
  HitState state{};
};

struct ModImportEntry {
  std::string project;
  std::string title;
  std::optional<std::string> icon_url;
  std::string file_name;
  std::string version_number;
};

struct ModImportSource {
  std::string launcher;
  std::string instance;
  std::string path;
  std::vector<ModImportCandidate> mods;
  std::vector<ModImportEntry> incompatible;
  std::uint64_t skipped = 0;
};

struct DeviceCodeView {
  std::string user_code;
  std::string verification_uri;
  std::string direct_uri;
  std::uint64_t expires_in_secs = 0;
};

}  // namespace tess::shell

namespace tess::json {

template <> struct Record<shell::PackView> {
  using T = shell::PackView;
  static constexpr std::string_view name = "PackView";
  static constexpr auto fields = std::tuple{
      field("name", &T::name, Absent::Required), field("versionNumber", &T::version_number, Absent::Required),
      field("modCount", &T::mod_count, Absent::Required), field("files", &T::files, Absent::Required)};
};

template <> struct Record<shell::InstalledModView> {
  using T = shell::InstalledModView;
  static constexpr std::string_view name = "InstalledModView";
  static constexpr auto fields = std::tuple{
      field("project", &T::project, Absent::Required), field("slug", &T::slug, Absent::Required),
      field("name", &T::name, Absent::Required), field("description", &T::description, Absent::Required),
      field("iconUrl", &T::icon_url, Absent::Optional), field("version", &T::version, Absent::Required),
      field("enabled", &T::enabled, Absent::Required), field("explicit", &T::explicit_choice, Absent::Required),
      field("stale", &T::stale, Absent::Required), field("providedByPack", &T::provided_by_pack, Absent::Required)};
};

template <> struct Record<shell::ModsOverview> {
  using T = shell::ModsOverview;
  static constexpr std::string_view name = "ModsOverview";
  static constexpr auto fields = std::tuple{
      field("minecraft", &T::minecraft, Absent::Required), field("loader", &T::loader, Absent::Optional),
      field("pack", &T::pack, Absent::Optional), field("installed", &T::installed, Absent::Required),
      field("manual", &T::manual, Absent::Required), field("pending", &T::pending, Absent::Required)};
};

template <> struct UnitEnum<shell::HitState> {
  static constexpr std::array variants{std::pair{shell::HitState::Installable, std::string_view{"installable"}},
                                       std::pair{shell::HitState::Installed, std::string_view{"installed"}},
                                       std::pair{shell::HitState::InPack, std::string_view{"inPack"}}};
};

template <> struct Record<shell::SearchHitView> {
  using T = shell::SearchHitView;
  static constexpr std::string_view name = "SearchHitView";
  static constexpr auto fields = std::tuple{
      field("project", &T::project, Absent::Required), field("slug", &T::slug, Absent::Required),
      field("title", &T::title, Absent::Required), field("description", &T::description, Absent::Required),
      field("iconUrl", &T::icon_url, Absent::Optional), field("downloads", &T::downloads, Absent::Required),
      field("author", &T::author, Absent::Required), field("state", &T::state, Absent::Required)};
};

template <> struct Record<shell::SearchPageView> {
  using T = shell::SearchPageView;
  static constexpr std::string_view name = "SearchPageView";
  static constexpr auto fields = std::tuple{field("hits", &T::hits, Absent::Required),
                                            field("total", &T::total, Absent::Required),
                                            field("offset", &T::offset, Absent::Required)};
};

template <> struct Record<shell::VersionView> {
  using T = shell::VersionView;
  static constexpr std::string_view name = "VersionView";
  static constexpr auto fields = std::tuple{
      field("id", &T::id, Absent::Required), field("name", &T::name, Absent::Required),
      field("versionType", &T::version_type, Absent::Required),
      field("datePublished", &T::date_published, Absent::Required)};
};

template <> struct Record<shell::ProjectVersionsView> {
  using T = shell::ProjectVersionsView;
  static constexpr std::string_view name = "ProjectVersionsView";
  static constexpr auto fields =
      std::tuple{field("project", &T::project, Absent::Required), field("versions", &T::versions, Absent::Required)};
};

template <> struct Record<shell::NoCompatibleVersion> {
  using T = shell::NoCompatibleVersion;
  static constexpr std::string_view name = "variant InstallBlocker::NoCompatibleVersion";
  static constexpr auto fields = std::tuple{field("project", &T::project, Absent::Required)};
};

template <> struct Record<shell::AlreadyInPack> {
  using T = shell::AlreadyInPack;
  static constexpr std::string_view name = "variant InstallBlocker::AlreadyInPack";
  static constexpr auto fields = std::tuple{field("project", &T::project, Absent::Required)};
};

template <> struct Record<shell::MissingDependency> {
  using T = shell::MissingDependency;
  static constexpr std::string_view name = "variant InstallBlocker::MissingDependency";
  static constexpr auto fields =
      std::tuple{field("project", &T::project, Absent::Required), field("dep", &T::dep, Absent::Required)};
};

template <> struct Record<shell::Unavailable> {
  using T = shell::Unavailable;
  static constexpr std::string_view name = "variant InstallBlocker::Unavailable";
  static constexpr auto fields = std::tuple{field("project", &T::project, Absent::Required)};
};

template <> struct TaggedEnum<shell::InstallBlocker> {
  static constexpr std::string_view name = "InstallBlocker";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 4> names{"noCompatibleVersion", "alreadyInPack",
                                                         "missingDependency", "unavailable"};
};

template <> struct Record<shell::InstallConflict> {
  using T = shell::InstallConflict;
  static constexpr std::string_view name = "InstallConflict";
  static constexpr auto fields =
      std::tuple{field("project", &T::project, Absent::Required), field("with", &T::with, Absent::Required)};
};

template <> struct Record<shell::InstallPlan> {
  using T = shell::InstallPlan;
  static constexpr std::string_view name = "InstallPlan";
  static constexpr auto fields = std::tuple{
      field("adds", &T::adds, Absent::Required), field("blockers", &T::blockers, Absent::Required),
      field("conflicts", &T::conflicts, Absent::Required), field("installable", &T::installable, Absent::Required)};
};

template <> struct Record<shell::ModImportCandidate> {
  using T = shell::ModImportCandidate;
  static constexpr std::string_view name = "ModImportCandidate";
  static constexpr auto fields = std::tuple{
      field("project", &T::project, Absent::Required), field("slug", &T::slug, Absent::Required),
      field("title", &T::title, Absent::Required), field("iconUrl", &T::icon_url, Absent::Optional),
      field("fileName", &T::file_name, Absent::Required),
      field("versionNumber", &T::version_number, Absent::Required), field("state", &T::state, Absent::Required)};
};

template <> struct Record<shell::ModImportEntry> {
  using T = shell::ModImportEntry;
  static constexpr std::string_view name = "ModImportEntry";
  static constexpr auto fields = std::tuple{
      field("project", &T::project, Absent::Required), field("title", &T::title, Absent::Required),
      field("iconUrl", &T::icon_url, Absent::Optional), field("fileName", &T::file_name, Absent::Required),
      field("versionNumber", &T::version_number, Absent::Required)};
};

template <> struct Record<shell::ModImportSource> {
  using T = shell::ModImportSource;
  static constexpr std::string_view name = "ModImportSource";
  static constexpr auto fields = std::tuple{
      field("launcher", &T::launcher, Absent::Required), field("instance", &T::instance, Absent::Required),
      field("path", &T::path, Absent::Required), field("mods", &T::mods, Absent::Required),
      field("incompatible", &T::incompatible, Absent::Required), field("skipped", &T::skipped, Absent::Required)};
};

template <> struct Record<shell::DeviceCodeView> {
  using T = shell::DeviceCodeView;
  static constexpr std::string_view name = "DeviceCodeView";
  static constexpr auto fields = std::tuple{
      field("userCode", &T::user_code, Absent::Required),
      field("verificationUri", &T::verification_uri, Absent::Required),
      field("directUri", &T::direct_uri, Absent::Required),
      field("expiresInSecs", &T::expires_in_secs, Absent::Required)};
};

}  // namespace tess::json
