#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

extern char** environ;

namespace tess::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Polls the descriptors for input; the index of the first ready one, or -1 when the timeout passed.
int poll_first(std::vector<pollfd>& fds, int timeout_ms) {
  for (;;) {
    for (auto& p : fds) p.revents = 0;
    int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents != 0) return static_cast<int>(i);
    }
    return -1;
  }
}

int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Wakeup::raise() const {
  // The counter is never read, so it stays readable: raised for good.
  std::uint64_t one = 1;
  while (::write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool Wakeup::raised() const {
  std::vector<pollfd> fds{{fd_.get(), POLLIN, 0}};
  return poll_first(fds, 0) == 0;
}

void Wakeup::wait() const {
  std::vector<pollfd> fds{{fd_.get(), POLLIN, 0}};
  poll_first(fds, -1);
}

struct ProcessAccess {
  static ProcessHandle make(std::uint32_t pid, UniqueFd pidfd, bool child) {
    return ProcessHandle(pid, std::move(pidfd), child);
  }
};

ProcessHandle::Wait ProcessHandle::wait(const Wakeup* wake, std::optional<std::chrono::milliseconds> timeout) const {
  // A pidfd becomes readable once the process has ended, whoever its parent is.
  std::vector<pollfd> fds{{pidfd_.get(), POLLIN, 0}};
  if (wake != nullptr) fds.push_back({wake->fd(), POLLIN, 0});
  int timeout_ms = timeout ? static_cast<int>(std::min<std::int64_t>(timeout->count(), INT32_MAX)) : -1;
  int ready = poll_first(fds, timeout_ms);
  if (ready == 0) return Wait::Ended;
  if (ready == 1) {
    // Both may be ready: the end wins.
    std::vector<pollfd> again{{pidfd_.get(), POLLIN, 0}};
    return poll_first(again, 0) == 0 ? Wait::Ended : Wait::Woken;
  }
  return Wait::TimedOut;
}

void ProcessHandle::kill() const {
  // Through the pidfd: the signal can only reach this very process, never one that took over its id.
  ::syscall(SYS_pidfd_send_signal, pidfd_.get(), SIGKILL, nullptr, 0);
}

std::optional<ExitCode> ProcessHandle::collect_exit() {
  if (!child_ || collected_) return std::nullopt;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(pid_), &status, 0);
  } while (r < 0 && errno == EINTR);
  collected_ = true;
  if (r < 0) return std::nullopt;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

namespace {

std::vector<std::string> child_environment(const std::vector<EnvVar>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const EnvVar& v) { return v.name == name; });
    if (!replaced) env.emplace_back(entry);
  }
  // A name given twice takes its last value.
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    const auto& v = overrides[i];
    bool later = std::any_of(overrides.begin() + static_cast<std::ptrdiff_t>(i) + 1, overrides.end(),
                             [&](const EnvVar& w) { return w.name == v.name; });
    if (!later) env.push_back(v.name + "=" + v.value);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// The descriptor of the child that holds its passed file.
constexpr int kPassedFd = 3;

// A file in memory holding `bytes`, with no name in any folder; its descriptor, or the error number.
std::expected<UniqueFd, int> memory_file(const std::string& bytes) {
  UniqueFd fd(::memfd_create("passed-file", MFD_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return fd;
}

// The file actions and attributes of one spawn, released whatever happens.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0 or the error number. `passed` (when not -1) becomes the child's descriptor 3.
  int prepare(const std::filesystem::path& dir, int out, int err, int passed) {
    int rc = 0;
    auto step = [&](int r) {
      if (rc == 0 && r != 0) rc = r;
    };
    step(posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0));
    step(posix_spawn_file_actions_adddup2(&actions_, out, 1));
    step(posix_spawn_file_actions_adddup2(&actions_, err, 2));
    step(posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str()));
    if (passed >= 0) step(posix_spawn_file_actions_adddup2(&actions_, passed, kPassedFd));
    step(posix_spawn_file_actions_addclosefrom_np(&actions_, passed >= 0 ? kPassedFd + 1 : kPassedFd));

    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
    step(posix_spawnattr_setsigmask(&attr_, &none));
    step(posix_spawnattr_setsigdefault(&attr_, &defaults));
    step(posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    return rc;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
};

}  // namespace

std::expected<SpawnedProcess, int> spawn_process(const ProcessSpec& spec) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(errno);
  UniqueFd out_read(out[0]);
  UniqueFd out_write(out[1]);
  if (::pipe2(err, O_CLOEXEC) != 0) return std::unexpected(errno);
  UniqueFd err_read(err[0]);
  UniqueFd err_write(err[1]);

  UniqueFd passed;
  if (spec.passed_file) {
    auto made = memory_file(*spec.passed_file);
    if (!made) return std::unexpected(made.error());
    passed = std::move(*made);
  }

  SpawnSetup setup;
  if (int rc = setup.prepare(spec.working_dir, out_write.get(), err_write.get(), passed ? passed.get() : -1);
      rc != 0) {
    return std::unexpected(rc);
  }

  // The working folder changes before the program is looked up, so a relative program is made absolute.
  std::error_code ec;
  std::filesystem::path program = std::filesystem::absolute(spec.program, ec);
  if (ec) return std::unexpected(ec.value());
  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<std::string> env_texts = child_environment(spec.env_overrides);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);

  pid_t pid = 0;
  if (int rc = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(), argv.data(), envp.data());
      rc != 0) {
    return std::unexpected(rc);
  }
  // The child is not collected yet, so its id cannot have moved on to another process.
  UniqueFd pidfd(pidfd_open(pid));
  if (!pidfd) {
    int e = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::unexpected(e);
  }
  return SpawnedProcess{ProcessAccess::make(static_cast<std::uint32_t>(pid), std::move(pidfd), true),
                        std::move(out_read), std::move(err_read)};
}

std::string passed_file_path() { return "/dev/fd/" + std::to_string(kPassedFd); }

std::uint32_t own_process_id() { return static_cast<std::uint32_t>(::getpid()); }

namespace {

// The start time of a running process; none when there is no such process or it has ended; the error
// number when its status could not be read for another reason (no descriptor left to read it with).
std::expected<std::optional<std::uint64_t>, int> read_start_time(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  const auto gone_or_error = [](int e) -> std::expected<std::optional<std::uint64_t>, int> {
    if (e == ENOENT || e == ESRCH) return std::nullopt;
    return std::unexpected(e);
  };
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return gone_or_error(errno);
  std::string stat;
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return gone_or_error(errno);
    if (n == 0) break;
    stat.append(buf, static_cast<std::size_t>(n));
  }
  // The command name in parentheses may hold anything, spaces and parentheses included.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  fields >> state;
  if (state.empty() || state == "Z" || state == "X") return std::nullopt;
  // After the state come 18 fields up to the start time.
  std::string skip;
  for (int i = 0; i < 18; ++i) fields >> skip;
  std::uint64_t start = 0;
  if (!(fields >> start)) return std::nullopt;
  return start;
}

}  // namespace

std::optional<std::uint64_t> process_start_time(std::uint32_t pid) {
  return read_start_time(pid).value_or(std::nullopt);
}

bool matching_process_ended(std::uint32_t pid, std::uint64_t start_time) {
  const auto start = read_start_time(pid);
  return start && *start != start_time;
}

std::optional<ProcessHandle> open_matching_process(std::uint32_t pid, std::uint64_t start_time) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return std::nullopt;
  UniqueFd pidfd(pidfd_open(static_cast<pid_t>(pid)));
  if (!pidfd) return std::nullopt;
  // Read after opening: a process that still has this id and this start time now is the one the pidfd
  // holds, since the id could not change hands while that process lived.
  if (process_start_time(pid) != start_time) return std::nullopt;
  ProcessHandle handle = ProcessAccess::make(pid, std::move(pidfd), false);
  if (handle.has_ended()) return std::nullopt;
  return handle;
}

bool locale_is_utf8(const EnvLookup& env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::optional<std::string> value = env(name);
    if (!value || value->empty()) continue;
    std::string lower = *value;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

void prefer_high_performance_gpu(const std::filesystem::path&) {}
void forget_gpu_preferences(const std::filesystem::path&) {}

}  // namespace tess::platform
