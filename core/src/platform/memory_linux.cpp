#include "platform/memory.hpp"

#include <malloc.h>

namespace tess::platform {

// glibc maps such blocks on their own, but raises that threshold to the size of any mapped block freed,
// up to 32 MiB; from then on they are carved from the heaps of the threads that made them, which keep
// the pages once freed. An install or a game start leaves megabytes behind that way in the download and
// worker threads' heaps. A fixed threshold keeps every large block a mapping of its own.
void return_large_blocks_when_freed() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

}  // namespace tess::platform
