/*
 * Drives the guarded install and repair runners against loopback services through NetworkRig,
 * checking the fake server's request counts and the progress log. The cases are: a mode marked
 * unavailable is refused with a launch error before any progress record or request; repair fetches
 * again an asset object that a plain install skips; and a run blocks on the mode's instance lock
 * until that lock is released.
 */
#include "pipeline/runners.hpp"

#include <gtest/gtest.h>

#include <future>

#include "install/layout.hpp"
#include "pipeline/rig.hpp"

namespace tess::pipeline {
namespace {

using install::InstallProgress;
using install::InstallStage;
using install::test::ProgressLog;
using tess::test::FakeVendor;
using test::NetworkRig;

TEST(InstallRunners, AModeNotOpenYetIsRefusedBeforeAnyLockOrRequest) {
  NetworkRig rig;
  rig.mode.available = false;
  ProgressLog log;
  // Both runners share one log, so an empty log at the end shows that neither emitted a record.
  for (auto* runner : {&run_install_guarded, &run_repair_guarded}) {
    auto refused = (*runner)(*rig.launcher, rig.mode, log.sink());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is<error::Launch>());
    EXPECT_EQ(core_error_display(refused.error()), "launch error: mode survie is not open yet");
  }
  EXPECT_TRUE(log.records().empty());
  EXPECT_EQ(rig.net.server().total_count(), 0u);
}

TEST(InstallRunners, RepairVerifiesEveryRuntimeFileAndAssetObjectAgain) {
  NetworkRig rig;
  ASSERT_TRUE(run_install_guarded(*rig.launcher, rig.mode, [](const InstallProgress&) {}));
  // The first character of the object path is dropped so that the path joins under the objects
  // folder; overwriting the file leaves content that no longer matches.
  const std::string object = rig.net.vendor().asset_object_path(5);
  std::ofstream(rig.data / "shared" / "assets" / "objects" / object.substr(1), std::ios::trunc) << "damaged";

  ProgressLog install_log;
  ASSERT_TRUE(run_install_guarded(*rig.launcher, rig.mode, install_log.sink()));
  EXPECT_TRUE(install_log.files_after(InstallStage::Assets).empty());  // the marker vouches
  EXPECT_EQ(rig.net.server().count(object), 1u);

  ProgressLog repair_log;
  auto repaired = run_repair_guarded(*rig.launcher, rig.mode, repair_log.sink());
  ASSERT_TRUE(repaired) << core_error_display(repaired.error());
  // A second request for the damaged object shows that repair re-checked what the plain install
  // skipped.
  EXPECT_EQ(rig.net.server().count(object), 2u);
  EXPECT_EQ(repair_log.files_after(InstallStage::Assets).size(), rig.net.vendor().fixture().asset_count + 1);
  EXPECT_EQ(repair_log.files_after(InstallStage::Java).size(), 7u);  // six runtime files, each counted
  EXPECT_EQ(repair_log.stages(), install_log.stages());
}

TEST(InstallRunners, ARunWaitsForTheModesLockAndRunsOnceItIsFree) {
  NetworkRig rig;
  auto lock = rig.launcher->instance_lock(rig.mode.id);
  std::unique_lock held(*lock);
  auto run = std::async(std::launch::async, [&] {
    return run_install_guarded(*rig.launcher, rig.mode, [](const InstallProgress&) {});
  });
  // While a launch or another run holds the mode, nothing is asked of any service.
  EXPECT_FALSE(rig.net.server().wait_for_count(FakeVendor::kManifestPath, 1, std::chrono::milliseconds(300)));
  // Releasing the lock lets the waiting run go on, and get blocks until it finishes; one manifest
  // request shows it ran once.
  held.unlock();
  auto done = run.get();
  EXPECT_TRUE(done) << core_error_display(done.error());
  EXPECT_EQ(rig.net.server().count(FakeVendor::kManifestPath), 1u);
}

}  // namespace
}  // namespace tess::pipeline
