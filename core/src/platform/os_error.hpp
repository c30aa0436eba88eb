#pragma once
// How the operating system's error numbers read and what they mean to the launcher.

#include <string>

namespace tess::platform {

enum class OsErrorClass { Other, DiskFull, Antivirus };

// The system's own text for an error number (without the number).
std::string os_error_text(int code);
// Whether an error number means a full disk or a file blocked by anti-virus software.
OsErrorClass classify_os_error(int code);
// Whether an error number means that the file or folder does not exist.
bool is_not_found_error(int code);

}  // namespace tess::platform
