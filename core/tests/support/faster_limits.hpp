#pragma once
// The client's shipped limits with every span of a transfer divided by `divisor`, without the machine's
// proxies: the launcher on a slow link, played faster. The minimum rate keeps its bytes in a shorter window,
// so a peer paced `divisor` times faster than a real link meets the limits exactly as that link would.
// Setting up a loopback connection is no part of the play: it keeps its limit.

#include "net/client.hpp"

namespace tess::test {

inline net::ClientSettings shipped_limits_faster(int divisor) {
  net::ClientSettings s;
  s.proxy = {};
  s.idle_limit /= divisor;
  s.min_rate.window /= divisor;
  s.retry_base_delay /= divisor;
  s.retry_delay_cap /= divisor;
  return s;
}

}  // namespace tess::test
