#include "desktop/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tess::desktop {

namespace {

constexpr std::string_view kShow = "show\n";

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Makes `dir` (mode 0700) or checks the one that exists: a real folder of this user, private.
std::expected<std::filesystem::path, std::string> private_dir(const std::filesystem::path& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text("cannot create " + dir.string()));
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return std::unexpected(errno_text("cannot inspect " + dir.string()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return std::unexpected(dir.string() + " is not a folder of this user");
  }
  if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0) {
    return std::unexpected(errno_text("cannot make " + dir.string() + " private"));
  }
  return dir;
}

// A folder to make the channel's folder in: one of this user (links followed) that no other user may
// write to, so that nobody else can make, replace or rename what is inside. A folder writable by the
// user's own group passes (a umask of 002 gives every user a group of their own).
std::expected<void, std::string> private_base(const std::filesystem::path& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return std::unexpected(errno_text("cannot inspect " + dir.string()));
  const bool others_write = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != getgid());
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || others_write) {
    return std::unexpected(dir.string() + " is not a folder that only this user may write to");
  }
  return {};
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path) return std::unexpected("socket path too long: " + path.string());
  std::memcpy(addr.sun_path, path.c_str(), path.native().size());
  return addr;
}

// Tells the running instance to show its window; false when nobody listens (yet).
bool signal_running(const std::filesystem::path& socket_path) {
  auto addr = socket_address(socket_path);
  if (!addr) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0 &&
              send(fd, kShow.data(), kShow.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kShow.size());
  close(fd);
  return sent;
}

}  // namespace

struct SingleInstance::State {
  int lock_fd = -1;
  int listen_fd = -1;
  guint source = 0;
  std::filesystem::path socket_path;
  std::function<void()> show;

  ~State() {
    if (source != 0) g_source_remove(source);
    if (listen_fd >= 0) {
      close(listen_fd);
      unlink(socket_path.c_str());
    }
    if (lock_fd >= 0) close(lock_fd);
  }

  // One short message per connection from a process of this user; anything but "show" is ignored.
  static gboolean on_connection(gint fd, GIOCondition, gpointer data) {
    auto* state = static_cast<State*>(data);
    const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return G_SOURCE_CONTINUE;
    ucred peer{};
    socklen_t len = sizeof peer;
    char buf[16] = {};
    ssize_t got = 0;
    pollfd p{client, POLLIN, 0};
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == getuid() && poll(&p, 1, 500) == 1) {
      got = recv(client, buf, sizeof buf, 0);
    }
    close(client);
    if (got == static_cast<ssize_t>(kShow.size()) && std::string_view(buf, kShow.size()) == kShow && state->show) {
      state->show();
    }
    return G_SOURCE_CONTINUE;
  }
};

std::expected<std::filesystem::path, std::string> instance_channel_dir(const platform::EnvLookup& env) {
  const std::string name(platform::kAppIdentifier);
  const auto runtime = env("XDG_RUNTIME_DIR");
  if (runtime && std::filesystem::path(*runtime).is_absolute() && private_base(*runtime)) {
    return private_dir(std::filesystem::path(*runtime) / name);
  }
  const auto cache = platform::cache_home(env);
  if (!cache) return std::unexpected("no private folder for the single-instance channel: HOME is not set");
  if (mkdir(cache->c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(errno_text("cannot create " + cache->string()));
  }
  if (auto ok = private_base(*cache); !ok) return std::unexpected(ok.error());
  return private_dir(*cache / (name + "-instance"));
}

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

std::expected<std::optional<SingleInstance>, std::string> SingleInstance::claim(const std::filesystem::path& dir) {
  const auto lock_path = dir / "instance.lock";
  const auto socket_path = dir / "instance.sock";
  // The first instance may hold the lock before it listens: retry for a few seconds.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) return std::unexpected(errno_text("cannot open " + lock_path.string()));
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      auto state = std::make_unique<State>();
      state->lock_fd = lock_fd;
      state->socket_path = socket_path;
      auto addr = socket_address(socket_path);
      if (!addr) return std::unexpected(addr.error());
      unlink(socket_path.c_str());  // left by an instance that ended without cleaning up
      state->listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (state->listen_fd < 0 || bind(state->listen_fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
          listen(state->listen_fd, 8) != 0) {
        return std::unexpected(errno_text("cannot listen on " + socket_path.string()));
      }
      return std::optional<SingleInstance>(SingleInstance(std::move(state)));
    }
    close(lock_fd);
    if (signal_running(socket_path)) return std::optional<SingleInstance>();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::unexpected("the running launcher does not answer on " + socket_path.string());
}

void SingleInstance::serve(std::function<void()> show) {
  state_->show = std::move(show);
  if (state_->source == 0) state_->source = g_unix_fd_add(state_->listen_fd, G_IO_IN, State::on_connection, state_.get());
}

}  // namespace tess::desktop
