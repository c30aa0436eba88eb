#pragma once
// A writer of temporary files in another process: a program started by the test (support/writer/) that
// takes a temporary name beside a target (fs/temporary.hpp) and writes its file, then lives on, as a
// launcher that is still quitting does, until it is killed; its file is then what a killed run leaves.

#include <sys/types.h>

#include <filesystem>

namespace tess::test {

class OtherWriter {
 public:
  // Returns once the writer has written its file.
  explicit OtherWriter(const std::filesystem::path& target);
  ~OtherWriter();
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Kills the writer and waits for its end.
  void kill();

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;  // the writer's standard input, which it waits on
  std::filesystem::path path_;
};

// What a writer killed in the middle of its work leaves beside `target`: its temporary file.
std::filesystem::path leftover_of_killed_writer(const std::filesystem::path& target);

}  // namespace tess::test
