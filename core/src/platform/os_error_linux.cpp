#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace tess::platform {

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return text;
}

OsErrorClass classify_os_error(int code) {
  // Linux has no error number for a file held back by anti-virus software.
  if (code == ENOSPC || code == EDQUOT) return OsErrorClass::DiskFull;
  return OsErrorClass::Other;
}

bool is_not_found_error(int code) { return code == ENOENT; }

}  // namespace tess::platform
