#pragma once
// Whether WebKit's sandbox can run on this machine. WebKit runs its web processes under bubblewrap when
// asked to, and cannot start them at all where bwrap is missing or may not make namespaces (some
// containers): there the views go without the sandbox.

#include <future>

namespace tess::desktop {

// Tries bubblewrap once, on a thread of its own: a child process started and waited for, which the start
// of the program runs beside the opening of the display rather than before the first web process.
std::future<bool> probe_web_sandbox();

}  // namespace tess::desktop
