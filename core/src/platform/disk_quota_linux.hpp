#pragma once
// The Linux side of the free space available to the user: the volume's free blocks, less when the user's
// disk quota there leaves less. The quota comes from one kernel call (quotactl_fd), which most volumes
// answer with "no quota"; a caller may stand in for that call alone, everything around it staying real.

#include <sys/quota.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace tess::platform {

// Fills `quota` with the current user's record on the volume of the open file `fd`, as the kernel's
// Q_GETQUOTA does; false when the kernel keeps none there (quotas off, or a kernel without quotactl_fd).
using QuotaQuery = std::function<bool(int fd, dqblk& quota)>;

// The kernel's own answer.
bool query_user_quota(int fd, dqblk& quota);

// free_space_bytes with the quota asked of `query`.
std::optional<std::uint64_t> free_space_bytes(const std::filesystem::path& path, const QuotaQuery& query);

}  // namespace tess::platform
