// tess-fake-services: every service of the launcher on loopback, until it is stopped (SIGINT or SIGTERM).
//
//   tess-fake-services STATE_DIR [--release FILE]
//
// STATE_DIR receives the stand-in game and the endpoints file. When the services are up, one line goes to
// the standard output: "fake services up: endpoints=STATE_DIR/endpoints control=http://127.0.0.1:PORT".
// A launcher built with the test hooks then talks only to them:
//
//   tess-launcher --test-endpoints=STATE_DIR/endpoints
//
// FILE is the launcher build that the control server's "/release" offers (see fake_services.hpp).

#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "fake_services.hpp"

int main(int argc, char** argv) {
  tess::fake::FakeServicesOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--release" && i + 1 < argc) {
      options.release = argv[++i];
    } else if (options.state.empty() && !arg.starts_with("-")) {
      options.state = arg;
    } else {
      options.state.clear();
      break;
    }
  }
  if (options.state.empty()) {
    std::fprintf(stderr, "usage: tess-fake-services STATE_DIR [--release FILE]\n");
    return 2;
  }

  // The signals are taken before any server thread starts, so only the wait below receives them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  try {
    std::filesystem::create_directories(options.state);
    tess::fake::FakeServices services(options);
    std::printf("fake services up: endpoints=%s control=%s\n", services.endpoints_file().c_str(),
                services.control_url().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop, &received);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tess-fake-services: %s\n", e.what());
    return 1;
  }
  return 0;
}
