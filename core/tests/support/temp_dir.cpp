/*
 * Creates a uniquely named folder under the system temporary directory with mkdtemp, and removes
 * it recursively on destruction, ignoring any error.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace tess::test {

TempDir::TempDir() {
  // mkdtemp fills in the trailing XXXXXX in place, so the buffer holds the final name.
  std::string pattern = (std::filesystem::temp_directory_path() / "tess-données-été-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tess::test
