#pragma once
// The live feed of the network: the recent events of the web API turned into typed entries for the page.
// Only six event types are known; an event of another type, or one whose data lack a field of its kind,
// is dropped without failing the reply.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "error/core_error.hpp"
#include "json/json.hpp"
#include "net/client.hpp"
#include "server/records.hpp"

namespace tess::server {

enum class FeedKind { FirstJoin, ShopPurchase, Vote, ClanCreated, Coinflip, AuctionSold };

// What every entry starts with; each kind adds its own fields after its "kind".
struct FeedHead {
  std::string id;
  std::string at;
  std::optional<std::string> player;
  std::optional<std::string> uuid;
};

struct FirstJoinEntry : FeedHead {
  FeedKind kind = FeedKind::FirstJoin;
  std::uint64_t member_number = 0;
};

struct ShopPurchaseEntry : FeedHead {
  FeedKind kind = FeedKind::ShopPurchase;
  std::string label;
};

struct VoteEntry : FeedHead {
  FeedKind kind = FeedKind::Vote;
  std::string service;
};

struct ClanCreatedEntry : FeedHead {
  FeedKind kind = FeedKind::ClanCreated;
  std::string name;
};

struct CoinflipEntry : FeedHead {
  FeedKind kind = FeedKind::Coinflip;
  std::uint64_t pot = 0;
  std::string loser;
};

struct AuctionSoldEntry : FeedHead {
  FeedKind kind = FeedKind::AuctionSold;
  std::uint64_t price = 0;
  std::string item;  // display form
  std::uint32_t count = 0;
  std::string buyer;
};

// Written as its kind's record alone: the head, "kind", then the kind's fields.
struct FeedEntry {
  using Variant = std::variant<FirstJoinEntry, ShopPurchaseEntry, VoteEntry, ClanCreatedEntry, CoinflipEntry,
                               AuctionSoldEntry>;
  Variant value;
};

// An item identifier as players read it: the namespace before the first colon dropped, underscores as
// spaces ("minecraft:diamond_sword" -> "diamond sword").
std::string item_display_name(std::string_view item);

// The entries of a reply (which must already have said success), in reply order.
std::vector<FeedEntry> map_feed(const FeedResponse& reply);

// GET {api}/feed, mapped.
Result<std::vector<FeedEntry>> fetch_feed(const net::NetContext& ctx, std::string_view api_base);

}  // namespace tess::server

template <>
struct tess::json::UnitEnum<tess::server::FeedKind> {
  using E = tess::server::FeedKind;
  static constexpr std::array variants{std::pair{E::FirstJoin, std::string_view{"firstJoin"}},
                                       std::pair{E::ShopPurchase, std::string_view{"shopPurchase"}},
                                       std::pair{E::Vote, std::string_view{"vote"}},
                                       std::pair{E::ClanCreated, std::string_view{"clanCreated"}},
                                       std::pair{E::Coinflip, std::string_view{"coinflip"}},
                                       std::pair{E::AuctionSold, std::string_view{"auctionSold"}}};
};

namespace tess::server::detail {

// The head's fields and the kind, as fields of the entry record T.
template <class T> constexpr auto feed_head_fields() {
  using json::Absent;
  return std::tuple{json::field<T, std::string>("id", &T::id, Absent::Required),
                    json::field<T, std::string>("at", &T::at, Absent::Required),
                    json::field<T, std::optional<std::string>>("player", &T::player, Absent::Optional),
                    json::field<T, std::optional<std::string>>("uuid", &T::uuid, Absent::Optional),
                    json::field<T, FeedKind>("kind", &T::kind, Absent::Required)};
}

}  // namespace tess::server::detail

template <>
struct tess::json::Record<tess::server::FirstJoinEntry> {
  using T = tess::server::FirstJoinEntry;
  static constexpr std::string_view name = "FirstJoinEntry";
  static constexpr auto fields = std::tuple_cat(tess::server::detail::feed_head_fields<T>(),
                                                std::tuple{field("memberNumber", &T::member_number, Absent::Required)});
};

template <>
struct tess::json::Record<tess::server::ShopPurchaseEntry> {
  using T = tess::server::ShopPurchaseEntry;
  static constexpr std::string_view name = "ShopPurchaseEntry";
  static constexpr auto fields = std::tuple_cat(tess::server::detail::feed_head_fields<T>(),
                                                std::tuple{field("label", &T::label, Absent::Required)});
};

template <>
struct tess::json::Record<tess::server::VoteEntry> {
  using T = tess::server::VoteEntry;
  static constexpr std::string_view name = "VoteEntry";
  static constexpr auto fields = std::tuple_cat(tess::server::detail::feed_head_fields<T>(),
                                                std::tuple{field("service", &T::service, Absent::Required)});
};

template <>
struct tess::json::Record<tess::server::ClanCreatedEntry> {
  using T = tess::server::ClanCreatedEntry;
  static constexpr std::string_view name = "ClanCreatedEntry";
  static constexpr auto fields = std::tuple_cat(tess::server::detail::feed_head_fields<T>(),
                                                std::tuple{field("name", &T::name, Absent::Required)});
};

template <>
struct tess::json::Record<tess::server::CoinflipEntry> {
  using T = tess::server::CoinflipEntry;
  static constexpr std::string_view name = "CoinflipEntry";
  static constexpr auto fields =
      std::tuple_cat(tess::server::detail::feed_head_fields<T>(),
                     std::tuple{field("pot", &T::pot, Absent::Required), field("loser", &T::loser, Absent::Required)});
};

template <>
struct tess::json::Record<tess::server::AuctionSoldEntry> {
  using T = tess::server::AuctionSoldEntry;
  static constexpr std::string_view name = "AuctionSoldEntry";
  static constexpr auto fields = std::tuple_cat(
      tess::server::detail::feed_head_fields<T>(),
      std::tuple{field("price", &T::price, Absent::Required), field("item", &T::item, Absent::Required),
                 field("count", &T::count, Absent::Required), field("buyer", &T::buyer, Absent::Required)});
};

template <>
struct tess::json::UntaggedEnum<tess::server::FeedEntry> {
  static constexpr std::string_view name = "FeedEntry";
};
