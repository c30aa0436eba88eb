#pragma once
// Which framework operations (window, event, dialog, process, ... ; named "group.operation") a page may
// call. Every listed operation is allowed to the windows "main" and "console" only, and only while they
// show a page of the application's own origin; a remote page is given nothing. The launcher's own
// commands are not framework operations and are not listed here.

#include <span>
#include <string_view>

namespace tess::desktop {

// The permission table: the allowed operation names, grouped as the framework groups them.
std::span<const std::string_view> allowed_operations();

// Whether `window_label` may call `operation` from a page whose origin is (or is not) the application's.
bool operation_allowed(std::string_view operation, std::string_view window_label, bool app_origin);

}  // namespace tess::desktop
