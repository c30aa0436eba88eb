#pragma once
// Which characters a debug rendering of text shows as \u{..}: controls, unassigned and private-use code
// points, format characters, separators other than the space, and combining marks.

namespace tess::json::detail {

bool needs_debug_escape(char32_t c);

}  // namespace tess::json::detail
