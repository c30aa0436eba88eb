/*
 * Turns the web API's feed reply into typed entries. fetch_feed fetches the reply, map_feed walks
 * its events in order, and map_event picks the mapper whose type string matches. Each mapper reads
 * its fields through EventData. When every field is present with the right JSON type, it fills a
 * copy of the event's head via headed and wraps the result in FeedEntry. An event of unknown type,
 * with non-object data or with a missing field yields no entry, and map_feed skips it.
 */
#include "server/feed.hpp"

#include <limits>

#include "server/web_api.hpp"

namespace tess::server {
namespace {

// The fields of one event's data, looked up by exact key and type; a field that is missing or of another
// type leaves the event out.
class EventData {
 public:
  // Holds a reference, not a copy, so the object must outlive this view, as it does for the
  // temporary built in map_event for one mapper call.
  explicit EventData(const json::Value::Object& data) : data_(data) {}

  std::optional<std::string> text(std::string_view key) const {
    const auto* value = find(key);
    if (!value || !value->if_string()) return std::nullopt;
    return *value->if_string();
  }

  // Only a number written as a non-negative integer counts: the reader keeps "12.0", "1e3" and negative
  // numbers in other forms.
  std::optional<std::uint64_t> whole(std::string_view key) const {
    const auto* value = find(key);
    if (!value || !value->if_u64()) return std::nullopt;
    return *value->if_u64();
  }

 private:
  const json::Value* find(std::string_view key) const {
    auto it = data_.find(key);
    return it == data_.end() ? nullptr : &it->second;
  }

  const json::Value::Object& data_;
};

// Copies the fields every kind shares; player and uuid are set together from the same player
// record and stay empty when the event names no player.
template <class Entry> Entry headed(const RawEvent& raw) {
  Entry entry;
  entry.id = raw.id;
  entry.at = raw.at;
  if (raw.player) {
    entry.player = raw.player->name;
    entry.uuid = raw.player->uuid;
  }
  return entry;
}

std::optional<FeedEntry> first_join(const RawEvent& raw, const EventData& data) {
  auto number = data.whole("memberNumber");
  if (!number) return std::nullopt;
  auto entry = headed<FirstJoinEntry>(raw);
  entry.member_number = *number;
  return FeedEntry{std::move(entry)};
}

std::optional<FeedEntry> shop_purchase(const RawEvent& raw, const EventData& data) {
  auto label = data.text("label");
  if (!label) return std::nullopt;
  auto entry = headed<ShopPurchaseEntry>(raw);
  entry.label = std::move(*label);
  return FeedEntry{std::move(entry)};
}

std::optional<FeedEntry> vote(const RawEvent& raw, const EventData& data) {
  auto service = data.text("service");
  if (!service) return std::nullopt;
  auto entry = headed<VoteEntry>(raw);
  entry.service = std::move(*service);
  return FeedEntry{std::move(entry)};
}

std::optional<FeedEntry> clan_created(const RawEvent& raw, const EventData& data) {
  auto name = data.text("name");
  if (!name) return std::nullopt;
  auto entry = headed<ClanCreatedEntry>(raw);
  entry.name = std::move(*name);
  return FeedEntry{std::move(entry)};
}

std::optional<FeedEntry> coinflip(const RawEvent& raw, const EventData& data) {
  auto pot = data.whole("pot");
  auto loser = data.text("loser");
  if (!pot || !loser) return std::nullopt;
  auto entry = headed<CoinflipEntry>(raw);
  entry.pot = *pot;
  entry.loser = std::move(*loser);
  return FeedEntry{std::move(entry)};
}

std::optional<FeedEntry> auction_sold(const RawEvent& raw, const EventData& data) {
  auto price = data.whole("price");
  auto item = data.text("item");
  auto count = data.whole("count");
  auto buyer = data.text("buyer");
  // A count above the 32-bit range drops the whole event rather than being narrowed: 4294967296
  // would otherwise wrap to 0 in the cast below.
  if (!price || !item || !count || !buyer || *count > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  auto entry = headed<AuctionSoldEntry>(raw);
  entry.price = *price;
  // Stored in display form, so "minecraft:oak_log" becomes "oak log".
  entry.item = item_display_name(*item);
  entry.count = static_cast<std::uint32_t>(*count);
  entry.buyer = std::move(*buyer);
  return FeedEntry{std::move(entry)};
}

using Mapper = std::optional<FeedEntry> (*)(const RawEvent&, const EventData&);

// Event types are compared exactly: "vote" is not "VOTE".
constexpr std::pair<std::string_view, Mapper> kMappers[] = {
    {"PLAYER_FIRST_JOIN", &first_join}, {"SHOP_PURCHASE", &shop_purchase}, {"VOTE", &vote},
    {"CLAN_CREATED", &clan_created},    {"SMP_COINFLIP", &coinflip},       {"SMP_AUCTION_SOLD", &auction_sold},
};

// The first table entry with a matching type decides. Data that are not a JSON object drop the
// event without trying other entries, and a type in no entry also yields none.
std::optional<FeedEntry> map_event(const RawEvent& raw) {
  for (const auto& [type, mapper] : kMappers) {
    if (raw.type != type) continue;
    const auto* data = raw.data.if_object();
    if (!data) return std::nullopt;
    return mapper(raw, EventData(*data));
  }
  return std::nullopt;
}

}  // namespace

std::string item_display_name(std::string_view item) {
  // Only the text up to the first colon goes: "a:b:c" keeps "b:c", and text without a colon is
  // kept whole.
  if (auto colon = item.find(':'); colon != std::string_view::npos) item.remove_prefix(colon + 1);
  std::string out(item);
  for (auto& c : out)
    if (c == '_') c = ' ';
  return out;
}

std::vector<FeedEntry> map_feed(const FeedResponse& reply) {
  std::vector<FeedEntry> entries;
  for (const auto& raw : reply.events)
    if (auto entry = map_event(raw)) entries.push_back(std::move(*entry));
  return entries;
}

Result<std::vector<FeedEntry>> fetch_feed(const net::NetContext& ctx, std::string_view api_base) {
  const std::string url = std::string(api_base) + "/feed";
  // A failed request or unsuccessful reply is passed on as its error unchanged; only a good reply
  // is mapped.
  auto reply = fetch_network_reply<FeedResponse>(ctx, net::Request::get(url), url);
  if (!reply) return fail(std::move(reply.error()));
  return map_feed(*reply);
}

}  // namespace tess::server
