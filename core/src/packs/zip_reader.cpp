#include "packs/zip_reader.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>

namespace tess::packs {

void ZipReader::Closer::operator()(zip* archive) const { zip_discard(archive); }

Result<ZipReader> ZipReader::open(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(io_error(file, errno));
  int code = 0;
  zip* opened = zip_fdopen(fd, ZIP_RDONLY, &code);
  if (opened == nullptr) {
    ::close(fd);  // the descriptor stays ours unless the archive opened
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(invalid_data(fmt::format("{}: {}", file.native(), message)));
  }
  return ZipReader(opened);
}

std::uint64_t ZipReader::entry_count() const {
  const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::optional<std::string_view> ZipReader::entry_name(std::uint64_t index) const {
  const char* name = zip_get_name(archive_.get(), index, ZIP_FL_ENC_RAW);
  if (name == nullptr) return std::nullopt;
  return std::string_view(name);
}

std::optional<ZipReader::Entry> ZipReader::find(std::string_view name) const {
  const zip_int64_t index = zip_name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) return std::nullopt;
  return Entry{static_cast<std::uint64_t>(index), (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0};
}

std::expected<std::string, std::string> ZipReader::read(const Entry& entry, std::uint64_t limit) const {
  zip_file_t* file = zip_fopen_index(archive_.get(), entry.index, 0);
  if (file == nullptr) return std::unexpected(std::string(zip_error_strerror(zip_get_error(archive_.get()))));
  std::string content;
  char buffer[64 * 1024];
  std::expected<std::string, std::string> outcome;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      outcome = std::unexpected(std::string(zip_error_strerror(zip_file_get_error(file))));
      break;
    }
    if (n == 0) {
      outcome = std::move(content);
      break;
    }
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > limit) {
      outcome = std::unexpected(fmt::format("entry larger than {} bytes", limit));
      break;
    }
  }
  zip_fclose(file);
  return outcome;
}

}  // namespace tess::packs
