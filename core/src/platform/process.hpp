#pragma once
// Processes of the operating system as the launcher needs them for the game: a program started in a
// session of its own without a terminal, its two output streams piped back, able to keep running when the
// launcher quits; and a handle that stays bound to one process, so that a process id the system has since
// given to another program is never signalled. A process is known across launcher runs by its id together
// with its start time.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/folders.hpp"

namespace tess::platform {

// An owned file descriptor, closed when the object goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A one-shot flag that any thread may raise (more than once) and that a wait on a process can also wake
// on. Once raised it stays raised.
class Wakeup {
 public:
  Wakeup();
  // False when the system had no descriptor to give: such a flag can be neither raised nor waited for.
  bool usable() const { return static_cast<bool>(fd_); }
  void raise() const;
  bool raised() const;
  // Blocks until the flag is raised.
  void wait() const;
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// The exit of a child process: its exit status, or 128 plus the number of the signal that ended it.
using ExitCode = std::int32_t;

class ProcessHandle {
 public:
  enum class Wait { Ended, Woken, TimedOut };

  ProcessHandle(ProcessHandle&&) noexcept = default;
  ProcessHandle& operator=(ProcessHandle&&) noexcept = default;

  std::uint32_t pid() const { return pid_; }
  // Whether this launcher started the process (only then can its exit code be read).
  bool is_child() const { return child_; }

  // Waits until the process ends, `wake` is raised or the timeout passes (no timeout: no limit). The end
  // is seen first when both already happened.
  Wait wait(const Wakeup* wake, std::optional<std::chrono::milliseconds> timeout) const;
  bool has_ended() const { return wait(nullptr, std::chrono::milliseconds(0)) == Wait::Ended; }
  // Ends the process at once. Failures are ignored: the caller keeps waiting for the end.
  void kill() const;
  // For a child: waits for its end and collects it, giving its exit code (none when waiting failed). For
  // any other process: none, since only its parent learns how it ended.
  std::optional<ExitCode> collect_exit();

 private:
  friend struct ProcessAccess;
  ProcessHandle(std::uint32_t pid, UniqueFd pidfd, bool child) : pid_(pid), pidfd_(std::move(pidfd)), child_(child) {}

  std::uint32_t pid_ = 0;
  UniqueFd pidfd_;
  bool child_ = false;
  bool collected_ = false;
};

struct EnvVar {
  std::string name;
  std::string value;
};

struct ProcessSpec {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // without the program itself
  std::filesystem::path working_dir;
  std::vector<EnvVar> env_overrides;   // set over the inherited environment; the last of a name wins
  // Bytes handed to the program in a file that has no name on disk, so no other program can open it; the
  // program reads it at `passed_file_path()`. None: no file is passed.
  std::optional<std::string> passed_file;
};

// Where a started program finds the file passed to it.
std::string passed_file_path();

struct SpawnedProcess {
  ProcessHandle process;
  UniqueFd stdout_pipe;
  UniqueFd stderr_pipe;
};

// Starts the program with standard input on /dev/null, its two output streams on new pipes, in a new
// session (no controlling terminal, untouched by the launcher's terminal going away), with no other
// descriptor of the launcher than its passed file, and default signal handling. The error is the system's
// error number.
std::expected<SpawnedProcess, int> spawn_process(const ProcessSpec& spec);

// The id of the launcher's own process.
std::uint32_t own_process_id();

// The start time of a running process (clock ticks since the machine booted, as /proc gives it); none
// when there is no such process or it has already ended.
std::optional<std::uint64_t> process_start_time(std::uint32_t pid);

// Whether the process with this id that started at `start_time` has ended: true once it is gone (a
// zombie included) or its id belongs to a process started at another time; false while it runs, and when
// that cannot be told (no descriptor left to look with), so that a running game is never taken for ended.
// Holds no descriptor between two calls.
bool matching_process_ended(std::uint32_t pid, std::uint64_t start_time);

// A handle on the process with this id only when it still runs and started at `start_time`; none
// otherwise, so an id now held by another program is never touched.
std::optional<ProcessHandle> open_matching_process(std::uint32_t pid, std::uint64_t start_time);

// Whether a child started with this environment runs under a UTF-8 locale (LC_ALL, else LC_CTYPE, else
// LANG, the first one set deciding).
bool locale_is_utf8(const EnvLookup& env);

// The per-program graphics adapter preference of the system. Linux has no such setting, so both are
// no-ops here; they exist so the launch and the purge read the same on every system.
void prefer_high_performance_gpu(const std::filesystem::path& program);
void forget_gpu_preferences(const std::filesystem::path& folder);

}  // namespace tess::platform
