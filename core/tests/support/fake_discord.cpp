#include "support/fake_discord.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "json/json.hpp"

namespace tess::test {

namespace {

void put_le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t get_le32(const std::string& in, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
  return v;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string discord_frame_bytes(std::uint32_t opcode, const json::Value& payload) {
  const std::string text = json::write_compact(payload);
  std::string out;
  put_le32(out, opcode);
  put_le32(out, static_cast<std::uint32_t>(text.size()));
  return out + text;
}

std::string FakeDiscord::default_answer(const DiscordFrame& received) {
  if (received.opcode == 0) {
    return discord_frame_bytes(
        1, json::Value::object({{"cmd", "DISPATCH"},
                                {"data", json::Value::object({{"v", 1}, {"user", json::Value::object({{"id", "1"}})}})},
                                {"evt", "READY"},
                                {"nonce", nullptr}}));
  }
  const json::Value* nonce = received.payload.find("nonce");
  const json::Value* cmd = received.payload.find("cmd");
  if (received.opcode != 1 || nonce == nullptr || cmd == nullptr) return {};
  const json::Value* args = received.payload.find("args");
  const json::Value* activity = args != nullptr ? args->find("activity") : nullptr;
  return discord_frame_bytes(1, json::Value::object({{"cmd", *cmd},
                                                     {"data", activity != nullptr ? *activity : json::Value()},
                                                     {"evt", nullptr},
                                                     {"nonce", *nonce}}));
}

struct FakeDiscord::State {
  std::filesystem::path path;
  int listen_fd = -1;
  int stop_fd = -1;
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  std::uint64_t version = 0;  // moves on whenever something below changes
  int client_fd = -1;
  std::string inbox;
  Responder responder = &FakeDiscord::default_answer;
  std::vector<DiscordFrame> received;
  int connections = 0;
  int hang_ups = 0;

  void touched() {
    ++version;
    cv.notify_all();
  }

  void close_client(bool hung_up) {
    if (client_fd < 0) return;
    ::close(client_fd);
    client_fd = -1;
    inbox.clear();
    if (hung_up) ++hang_ups;
    touched();
  }

  // Takes whole frames off the inbox and answers each.
  void answer_frames() {
    while (inbox.size() >= 8) {
      const std::uint32_t length = get_le32(inbox, 4);
      if (inbox.size() < 8 + std::size_t{length}) return;
      DiscordFrame frame{get_le32(inbox, 0), {}};
      auto payload = json::read_bytes<json::Value>(std::string_view(inbox).substr(8, length));
      if (payload) frame.payload = std::move(*payload);
      inbox.erase(0, 8 + std::size_t{length});
      received.push_back(frame);
      touched();
      write_all(client_fd, responder(frame));
    }
  }

  void serve() {
    for (;;) {
      int client;
      {
        std::lock_guard lock(mutex);
        client = client_fd;
      }
      pollfd fds[3] = {{stop_fd, POLLIN, 0}, {listen_fd, POLLIN, 0}, {client, POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) continue;
      if (fds[0].revents != 0) return;
      std::lock_guard lock(mutex);
      if (fds[1].revents != 0) {
        const int accepted = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0) {
          close_client(false);
          client_fd = accepted;
          ++connections;
          touched();
        }
        continue;
      }
      if (client >= 0 && client == client_fd && fds[2].revents != 0) {
        char chunk[4096];
        const ssize_t n = ::recv(client_fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
          close_client(true);
          continue;
        }
        inbox.append(chunk, static_cast<std::size_t>(n));
        answer_frames();
      }
    }
  }
};

FakeDiscord::FakeDiscord(std::filesystem::path socket_path) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.path = std::move(socket_path);
  std::filesystem::create_directories(s.path.parent_path());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = s.path.native();
  if (text.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + text);
  std::memcpy(address.sun_path, text.data(), text.size());
  s.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listen_fd < 0 || ::bind(s.listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listen_fd, 4) != 0) {
    throw std::runtime_error("cannot listen on " + text + ": " + std::strerror(errno));
  }
  s.stop_fd = ::eventfd(0, EFD_CLOEXEC);
  s.thread = std::thread([&s] { s.serve(); });
}

FakeDiscord::~FakeDiscord() {
  State& s = *state_;
  std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(s.stop_fd, &one, sizeof one);
  s.thread.join();
  ::close(s.listen_fd);
  std::error_code ec;
  std::filesystem::remove(s.path, ec);
  {
    std::lock_guard lock(s.mutex);
    s.close_client(false);
  }
  ::close(s.stop_fd);
}

void FakeDiscord::set_responder(Responder responder) {
  std::lock_guard lock(state_->mutex);
  state_->responder = std::move(responder);
}

void FakeDiscord::send_raw(const std::string& bytes) {
  std::lock_guard lock(state_->mutex);
  if (state_->client_fd >= 0) write_all(state_->client_fd, bytes);
}

std::vector<DiscordFrame> FakeDiscord::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

std::vector<json::Value> FakeDiscord::activity_requests() const {
  std::vector<json::Value> out;
  for (const auto& frame : received()) {
    const json::Value* cmd = frame.payload.find("cmd");
    if (frame.opcode == 1 && cmd != nullptr && *cmd == json::Value("SET_ACTIVITY")) out.push_back(frame.payload);
  }
  return out;
}

std::vector<json::Value> FakeDiscord::activities() const {
  std::vector<json::Value> out;
  for (const auto& request : activity_requests()) {
    const json::Value* args = request.find("args");
    const json::Value* activity = args != nullptr ? args->find("activity") : nullptr;
    out.push_back(activity != nullptr ? *activity : json::Value());
  }
  return out;
}

int FakeDiscord::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

int FakeDiscord::hang_ups() const {
  std::lock_guard lock(state_->mutex);
  return state_->hang_ups;
}

bool FakeDiscord::wait_until(const std::function<bool(const FakeDiscord&)>& ready,
                             std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(state_->mutex);
  for (;;) {
    const std::uint64_t seen = state_->version;
    lock.unlock();
    if (ready(*this)) return true;
    lock.lock();
    if (!state_->cv.wait_until(lock, deadline, [&] { return state_->version != seen; })) {
      lock.unlock();
      return ready(*this);
    }
  }
}

}  // namespace tess::test
