/*
 * Declares small test records and specializes the core's description templates for them in
 * tess::json. Record gives each field's JSON key, member pointer and absence rule. UnitEnum maps
 * enumerators to strings, TaggedEnum names the tag key and the alternatives, and UntaggedEnum
 * marks variants that are resolved by shape. The readers and writers take keys and rules only from
 * these specializations, and the order of a fields tuple is the order in which write_pretty and
 * write_compact emit keys. The structs hold plain data, plus defaulted equality for round-trip
 * checks.
 */
#pragma once
// Small records shaped like the core's own, declared the way the core declares them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tess::json::testing {

// Spelled "offline" and "microsoft" through UnitEnum below; a value-initialized Kind is Offline.
enum class Kind { Offline, Microsoft };

struct Account {
  Kind kind{};
  std::string username;
  // Written as dashed lowercase hex; the tests read it from undashed, dashed and braced uppercase
  // text.
  Uuid uuid;
  friend bool operator==(const Account&, const Account&) = default;
};

struct AccountsFile {
  // Optional with no Omit flag, so an absent key leaves nullopt and writing emits "active":null.
  std::optional<Uuid> active;
  std::vector<Account> accounts;
  friend bool operator==(const AccountsFile&, const AccountsFile&) = default;
};

struct ModeSettings {
  // OptionalDefaulted: an absent key leaves nullopt, and writing emits null, as the pretty test
  // shows for the "build" entry.
  std::optional<std::uint32_t> max_memory_mb;
  friend bool operator==(const ModeSettings&, const ModeSettings&) = default;
};

struct Settings {
  bool memory_auto = true;
  std::uint32_t max_memory_mb = 4096;
  // Written sorted by key, so "build" precedes "pvp" even though it was inserted later.
  OrderedMap<ModeSettings> per_mode;
  std::vector<std::string> mode_order;
  bool launch_at_login = true;
  friend bool operator==(const Settings&, const Settings&) = default;
};

struct Invite {
  // The key stays snake_case because the description names it so; member and key names are
  // independent.
  std::optional<std::uint32_t> approximate_presence_count;
  friend bool operator==(const Invite&, const Invite&) = default;
};

// One field of every absence rule, in this order.
struct Rules {
  std::string required;
  std::optional<std::string> optional;
  // A Defaulted field keeps this initializer when its key is absent, so the default value lives in
  // the struct and not in the description.
  std::string defaulted = "default";
  std::optional<std::string> optional_defaulted;
  friend bool operator==(const Rules&, const Rules&) = default;
};

struct Numbers {
  // A float literal such as 5.0 is refused here even when whole.
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  double f64 = 0;
  friend bool operator==(const Numbers&, const Numbers&) = default;
};

struct Raw {
  // Holds any JSON unchanged, including objects and mixed arrays.
  Value data;
  std::optional<Value> thumbnail;
  friend bool operator==(const Raw&, const Raw&) = default;
};

struct Lists {
  std::vector<std::uint32_t> items;
  std::vector<std::vector<std::uint32_t>> nested;
  // Written with keys sorted: inserted b, a, c comes out a, b, c.
  HashMap<bool> flags;
  // Keys are written as dashed lowercase uuid strings.
  UuidMap<std::string> owners;
  friend bool operator==(const Lists&, const Lists&) = default;
};

// An internally tagged enum of three alternatives, one of them without fields.
struct Directory {
  // Has no fields, so it is written as the bare tag object {"type":"directory"}.
  friend bool operator==(const Directory&, const Directory&) = default;
};
struct File {
  std::string url;
  // Written even when false, because Defaulted carries no omission rule.
  bool executable = false;
  friend bool operator==(const File&, const File&) = default;
};
struct Link {
  std::string target;
  friend bool operator==(const Link&, const Link&) = default;
};
struct Entry {
  using Variant = std::variant<Directory, File, Link>;
  // The names array below lists the alternatives in this variant's order: directory, file, link.
  Variant value;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Untagged enums: a string or an object-only record; a string or a list of strings.
struct ArgValue {
  using Variant = std::variant<std::string, std::vector<std::string>>;
  // Either a single string or a list of strings, picked from the shape of the JSON.
  Variant value;
  friend bool operator==(const ArgValue&, const ArgValue&) = default;
};
struct Conditional {
  std::vector<std::string> rules;
  ArgValue value;
  friend bool operator==(const Conditional&, const Conditional&) = default;
};
struct Argument {
  using Variant = std::variant<std::string, Conditional>;
  // A string or a Conditional object; a number such as 5 matches neither alternative and fails the
  // whole read.
  Variant value;
  friend bool operator==(const Argument&, const Argument&) = default;
};

struct Payload {
  std::string id;
  std::optional<std::string> note;
  std::optional<std::uint32_t> count;
  friend bool operator==(const Payload&, const Payload&) = default;
};

struct Fixed {
  // A fixed size of two: a one-element array fails with "expected an array of length 2".
  std::array<std::string, 2> tint;
  // A float that round-trips through both written forms with 1.25.
  std::optional<float> zoom;
  friend bool operator==(const Fixed&, const Fixed&) = default;
};

}  // namespace tess::json::testing

namespace tess::json {

namespace t = testing;

// Each pair maps an enumerator to its JSON string; writing a std::vector<Kind> yields
// ["microsoft","offline"].
template <> struct UnitEnum<t::Kind> {
  static constexpr std::array variants{std::pair{t::Kind::Offline, std::string_view{"offline"}},
                                       std::pair{t::Kind::Microsoft, std::string_view{"microsoft"}}};
};

template <> struct Record<t::Account> {
  static constexpr std::string_view name = "Account";
  // All three fields are Required, so "{}" fails on kind.
  static constexpr auto fields = std::tuple{field("kind", &t::Account::kind, Absent::Required),
                                            field("username", &t::Account::username, Absent::Required),
                                            field("uuid", &t::Account::uuid, Absent::Required)};
};

template <> struct Record<t::AccountsFile> {
  static constexpr std::string_view name = "AccountsFile";
  static constexpr auto fields = std::tuple{field("active", &t::AccountsFile::active, Absent::Optional),
                                            field("accounts", &t::AccountsFile::accounts, Absent::Required)};
};

template <> struct Record<t::ModeSettings> {
  static constexpr std::string_view name = "ModeSettings";
  static constexpr auto fields =
      std::tuple{field("maxMemoryMb", &t::ModeSettings::max_memory_mb, Absent::OptionalDefaulted)};
};

template <> struct Record<t::Settings> {
  static constexpr std::string_view name = "Settings";
  // Every field is Defaulted, so any subset of keys reads, while the camelCase keys differ from
  // the member names.
  static constexpr auto fields =
      std::tuple{field("memoryAuto", &t::Settings::memory_auto, Absent::Defaulted),
                 field("maxMemoryMb", &t::Settings::max_memory_mb, Absent::Defaulted),
                 field("perMode", &t::Settings::per_mode, Absent::Defaulted),
                 field("modeOrder", &t::Settings::mode_order, Absent::Defaulted),
                 field("launchAtLogin", &t::Settings::launch_at_login, Absent::Defaulted)};
};

template <> struct Record<t::Invite> {
  static constexpr std::string_view name = "Invite";
  static constexpr auto fields = std::tuple{
      field("approximate_presence_count", &t::Invite::approximate_presence_count, Absent::Optional)};
};

template <> struct Record<t::Rules> {
  static constexpr std::string_view name = "Rules";
  static constexpr auto fields =
      std::tuple{field("required", &t::Rules::required, Absent::Required),
                 field("optional", &t::Rules::optional, Absent::Optional),
                 field("defaulted", &t::Rules::defaulted, Absent::Defaulted),
                 field("optionalDefaulted", &t::Rules::optional_defaulted, Absent::OptionalDefaulted)};
};

template <> struct Record<t::Numbers> {
  static constexpr std::string_view name = "Numbers";
  static constexpr auto fields = std::tuple{field("u32", &t::Numbers::u32, Absent::Defaulted),
                                            field("u64", &t::Numbers::u64, Absent::Defaulted),
                                            field("i64", &t::Numbers::i64, Absent::Defaulted),
                                            field("f64", &t::Numbers::f64, Absent::Defaulted)};
};

template <> struct Record<t::Raw> {
  static constexpr std::string_view name = "Raw";
  static constexpr auto fields = std::tuple{field("data", &t::Raw::data, Absent::Defaulted),
                                            field("thumbnail", &t::Raw::thumbnail, Absent::Optional)};
};

template <> struct Record<t::Lists> {
  static constexpr std::string_view name = "Lists";
  static constexpr auto fields = std::tuple{field("items", &t::Lists::items, Absent::Defaulted),
                                            field("nested", &t::Lists::nested, Absent::Defaulted),
                                            field("flags", &t::Lists::flags, Absent::Defaulted),
                                            field("owners", &t::Lists::owners, Absent::Defaulted)};
};

template <> struct Record<t::Directory> {
  // These names appear in error messages, in the form "expected struct Invite with 1 element".
  static constexpr std::string_view name = "variant Entry::Directory";
  static constexpr auto fields = std::tuple{};
};
template <> struct Record<t::File> {
  static constexpr std::string_view name = "variant Entry::File";
  static constexpr auto fields = std::tuple{field("url", &t::File::url, Absent::Required),
                                            field("executable", &t::File::executable, Absent::Defaulted)};
};
template <> struct Record<t::Link> {
  static constexpr std::string_view name = "variant Entry::Link";
  static constexpr auto fields = std::tuple{field("target", &t::Link::target, Absent::Required)};
};
template <> struct TaggedEnum<t::Entry> {
  static constexpr std::string_view name = "Entry";
  // The key inside each object whose string selects the alternative.
  static constexpr std::string_view tag = "type";
  static constexpr std::array<std::string_view, 3> names{"directory", "file", "link"};
};

// No tag: alternatives are tried against the data, and if all fail the read reports "did not match
// any variant of untagged enum".
template <> struct UntaggedEnum<t::ArgValue> {
  static constexpr std::string_view name = "ArgValue";
};
template <> struct Record<t::Conditional> {
  static constexpr std::string_view name = "variant Argument::Conditional";
  static constexpr bool object_only = true;
  static constexpr auto fields = std::tuple{field("rules", &t::Conditional::rules, Absent::Required),
                                            field("value", &t::Conditional::value, Absent::Required)};
};
template <> struct UntaggedEnum<t::Argument> {
  static constexpr std::string_view name = "Argument";
};

template <> struct Record<t::Payload> {
  static constexpr std::string_view name = "Payload";
  static constexpr auto fields =
      std::tuple{field("id", &t::Payload::id, Absent::Required),
                 field("note", &t::Payload::note, Absent::Optional, WriteNone::Omit),
                 field("count", &t::Payload::count, Absent::Optional)};
};

template <> struct Record<t::Fixed> {
  static constexpr std::string_view name = "Fixed";
  // tint must be present, while zoom may be missing.
  static constexpr auto fields = std::tuple{field("tint", &t::Fixed::tint, Absent::Required),
                                            field("zoom", &t::Fixed::zoom, Absent::Optional)};
};

}  // namespace tess::json
