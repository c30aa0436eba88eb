#pragma once
// A fresh folder for one test, removed with everything in it when the object goes. Its name holds
// non-ASCII letters so that every test touching files also checks paths that are not plain ASCII.

#include <filesystem>

namespace tess::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

}  // namespace tess::test
