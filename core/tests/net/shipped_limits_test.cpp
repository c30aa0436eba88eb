// The limits every request of the launcher meets, as they ship: the other tests shorten them to run fast,
// so a change to what players get shows here and nowhere else.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "accounts/link.hpp"
#include "launcher/launcher.hpp"
#include "modes/art_cache.hpp"
#include "modes/catalog.hpp"
#include "net/download.hpp"
#include "net/request.hpp"
#include "server/web_api.hpp"

namespace tess::net {
namespace {

using namespace std::chrono_literals;

TEST(ShippedLimits, AreThoseThePlayerGets) {
  const ClientSettings shipped = launcher::LauncherSettings{}.client;
  EXPECT_EQ(shipped.min_rate.bytes, 32u << 10);

  struct Limit {
    const char* what;
    std::chrono::milliseconds is;
    std::chrono::milliseconds ships;
  };
  const Limit limits[] = {
      {"setting up a connection", shipped.connect_timeout, 15s},
      {"silence before the head or the next piece of a body", shipped.idle_limit, 60s},
      {"the window of the minimum rate", shipped.min_rate.window, 60s},
      {"the first wait before a download is tried again", shipped.retry_base_delay, 300ms},
      {"the longest wait a server may ask of a download", shipped.retry_delay_cap, 30s},
      {"the catalog and its signature, each", modes::fetch_time_limit, 5s},
      {"a picture of mode art", modes::art_time_limit, 30s},
      {"each request of the network account link", accounts::kLinkRequestLimit, 5s},
      {"each request of the network's web API and Discord's count", server::kWebApiTimeLimit, 5s},
      // Without a total of its own, a request gets what its reply's cap takes at the minimum rate, plus two
      // windows; a download shares the rate with the batch's other transfers.
      {"a reply of the usual cap", exchange_time_limit(shipped, kReplyLimit), 130min},
      {"a request that moves nothing", exchange_time_limit(shipped, 0), 2min},
      {"a 1 MiB download alone", exchange_time_limit(shipped, 1u << 20), 34min},
      {"a 1 MiB download among eight", exchange_time_limit(shipped, 1u << 20, kFilesInFlight), 258min},
      {"a 24 KiB asset among eight", exchange_time_limit(shipped, 24u << 10, kFilesInFlight), 8min},
      {"a 31 KiB asset among eight", exchange_time_limit(shipped, 31u << 10, kFilesInFlight), 10min},
      {"a download of undeclared size", exchange_time_limit(shipped, kLargestUndeclaredDownload), 32770min},
      {"a request without end", exchange_time_limit(shipped, std::numeric_limits<std::uint64_t>::max()),
       8760h},
  };
  for (const Limit& limit : limits) EXPECT_EQ(limit.is, limit.ships) << limit.what;
}

}  // namespace
}  // namespace tess::net
