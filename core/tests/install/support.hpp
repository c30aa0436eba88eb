#pragma once
// What the installation tests share: the vendor's fake with a data folder and a client that ignores the
// machine's proxies, a progress sink that keeps every record, the real vendor documents, and looks at the
// files an install left.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "install/progress.hpp"
#include "net/client.hpp"
#include "platform/platform.hpp"
#include "support/fake_http.hpp"
#include "support/fake_vendor.hpp"
#include "support/temp_dir.hpp"

namespace tess::install::test {

inline net::NetContext direct_client() {
  net::ClientSettings settings;
  settings.proxy = {};
  settings.retry_base_delay = std::chrono::milliseconds(1);
  return net::http_client(settings);
}

inline platform::Platform windows_platform() {
  return platform::Platform{"windows", "x86_64", "windows-x64", "bin/java.exe", ';'};
}

// The vendor's services on loopback and an empty data directory to install into. The client is declared
// last so its connections close before the server stops.
struct VendorRig {
  tess::test::FakeHttpServer server;
  tess::test::FakeVendor vendor;
  tess::test::TempDir dir;
  std::filesystem::path data = dir / "TessLauncher";
  net::NetContext ctx = direct_client();

  explicit VendorRig(tess::test::VendorFixture fixture = tess::test::VendorFixture::small())
      : vendor(server, std::move(fixture)) {}
};

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A document of the real vendor's services, from the shared fixtures.
inline std::string real_document(std::string_view name) {
  return read_file(std::filesystem::path(TESS_FIXTURES_DIR) / "mojang" / name);
}

class ProgressLog {
 public:
  ProgressSink sink() {
    return [this](const InstallProgress& p) {
      std::lock_guard lock(mutex_);
      records_.push_back(p);
    };
  }
  std::vector<InstallProgress> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  // The records in their JSON form, for readable comparisons.
  std::vector<std::string> json() const {
    std::vector<std::string> out;
    for (const InstallProgress& p : records()) out.push_back(install_progress_json(p));
    return out;
  }
  // The files records reported after the given stage and before the next one.
  std::vector<net::FilesProgress> files_after(InstallStage stage) const {
    std::vector<net::FilesProgress> out;
    bool in_stage = false;
    for (const InstallProgress& p : records()) {
      if (const auto* s = std::get_if<StageProgress>(&p.value)) in_stage = s->stage == stage;
      if (const auto* f = std::get_if<net::FilesProgress>(&p.value); f && in_stage) out.push_back(*f);
    }
    return out;
  }
  std::vector<InstallStage> stages() const {
    std::vector<InstallStage> out;
    for (const InstallProgress& p : records()) {
      if (const auto* s = std::get_if<StageProgress>(&p.value)) out.push_back(s->stage);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<InstallProgress> records_;
};

// Files whose name ends in ".part" anywhere below the folder.
inline std::vector<std::filesystem::path> leftover_parts(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().native().ends_with(".part")) out.push_back(it->path());
  }
  return out;
}

}  // namespace tess::install::test
