#pragma once
// What the launch tests share: the real 1.21.1 version file and a launch request built around it.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fs/data_dir.hpp"
#include "install/version_records.hpp"
#include "launch/command.hpp"

namespace tess::launch::fixture {

inline install::VersionJson real_version() {
  std::ifstream in(std::filesystem::path(TESS_FIXTURES_DIR) / "mojang" / "1.21.1.json", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return install::read_version_json(bytes.str()).value();
}

inline LaunchIdentity offline_identity() {
  return LaunchIdentity{"Joueur", "0", "legacy", "0", "0",
                        json::Uuid::parse("01234567-89ab-cdef-0123-456789abcdef").value()};
}

// A request for the mode "survie" in `data`, on the host platform, with two library jars.
inline LaunchRequest request_in(const std::filesystem::path& data, install::VersionJson version = real_version()) {
  LaunchRequest r;
  r.game_dir = data / "instances" / "survie";
  r.server = modes::ServerAddress{"play.example.test", 25565};
  r.prepared.client_jar = fs::versions_dir(data) / "1.21.1" / "1.21.1.jar";
  r.prepared.java = data / "shared/java/java-runtime-delta/bin/java";
  r.prepared.classpath = {fs::libraries_dir(data) / "org/ow2/asm/asm/9.6/asm-9.6.jar",
                 fs::libraries_dir(data) / "com/google/guava/guava/32.1.2/guava-32.1.2.jar"};
  r.prepared.logging_config = fs::versions_dir(data) / "log-configs" / "client-1.12.xml";
  r.prepared.version = std::move(version);
  r.data_dir = data;
  r.identity = offline_identity();
  r.platform = platform::host_platform();
  r.heap_mb = 4096;
  return r;
}

}  // namespace tess::launch::fixture
