#pragma once
// Reading a few small entries of a ZIP file through its central directory: packs and the client jar are
// archives of which only a name listing and one or two entries are ever needed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error/core_error.hpp"

struct zip;

namespace tess::packs {

class ZipReader {
 public:
  // `Io` when the file cannot be opened; `InvalidData` "{path}: {reader's message}" when it is no archive.
  static Result<ZipReader> open(const std::filesystem::path& file);

  std::uint64_t entry_count() const;
  // None for an entry whose name cannot be read.
  std::optional<std::string_view> entry_name(std::uint64_t index) const;

  struct Entry {
    std::uint64_t index = 0;
    std::uint64_t size = 0;  // uncompressed, as the directory declares it
  };
  // The entry of exactly that name.
  std::optional<Entry> find(std::string_view name) const;
  // The entry's bytes, or the reader's message; at most `limit` bytes are read before it gives up.
  std::expected<std::string, std::string> read(const Entry& entry, std::uint64_t limit) const;

 private:
  struct Closer {
    void operator()(zip* archive) const;
  };
  explicit ZipReader(zip* archive) : archive_(archive) {}
  std::unique_ptr<zip, Closer> archive_;
};

}  // namespace tess::packs
