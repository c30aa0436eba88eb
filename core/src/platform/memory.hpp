#pragma once
// How the process's allocator hands memory back to the system.

namespace tess::platform {

// Blocks of 128 KiB and more (downloads, archives, manifests, pictures) go back to the system as soon as
// they are freed, for as long as the process runs. Call once at start, before any thread is made.
void return_large_blocks_when_freed();

}  // namespace tess::platform
