/*
 * Starts the writer program with one pipe to its standard input and one from its standard output.
 * The constructor reads one line naming the temporary file the writer wrote, then leaves the
 * process running. kill() or the destructor sends SIGKILL and reaps it.
 */
#include "support/other_writer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

extern char** environ;

namespace tess::test {

OtherWriter::OtherWriter(const std::filesystem::path& target) {
  int to_child[2];
  int from_child[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions give the child its
  // two ends as stdin and stdout, which stay open across exec.
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  const std::string program = TESS_TEMPORARY_WRITER;
  const std::string target_text = target.native();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(target_text.c_str()), nullptr};
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  // The write end stays open because the writer waits on its standard input, so it lives as long
  // as this descriptor does.
  stdin_ = to_child[1];
  if (spawned != 0) {
    pid_ = -1;
    ::close(from_child[0]);
    throw std::runtime_error("cannot start " + program);
  }
  std::string text;
  char buffer[512];
  // Reads until the text ends in a newline; end of file or an error other than EINTR stops early,
  // and the writer is then taken to have reported no file.
  while (!text.ends_with('\n')) {
    const ssize_t n = ::read(from_child[0], buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(from_child[0]);
  if (!text.ends_with('\n')) {
    kill();
    throw std::runtime_error("the writer wrote no file beside " + target_text);
  }
  // Drops the newline; the rest of the line is the path of the file the writer wrote.
  text.pop_back();
  path_ = text;
}

OtherWriter::~OtherWriter() { kill(); }

void OtherWriter::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Retries waitpid on EINTR so the child is reaped before pid_ is cleared.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  // std::exchange marks the descriptor closed, so a second kill() and the destructor do nothing.
  if (stdin_ >= 0) ::close(std::exchange(stdin_, -1));
}

std::filesystem::path leftover_of_killed_writer(const std::filesystem::path& target) {
  // The path stays usable after the kill because the constructor already read it.
  OtherWriter writer(target);
  writer.kill();
  return writer.path();
}

}  // namespace tess::test
