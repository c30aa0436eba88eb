/*
 * Checks the JSON form of install progress records and how files_progress hands batch counts to an
 * install sink. Each record kind, stage, files or finished, becomes one flat JSON object whose
 * "kind" field comes first. A batch sink made by files_progress turns each FilesProgress into a
 * files record, and stage reports sent to the same sink follow in call order.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "install/progress.hpp"
#include "install/support.hpp"

namespace tess::install {
namespace {

TEST(InstallProgress, JsonFormPutsTheKindFirst) {
  const std::pair<InstallStage, std::string_view> stages[] = {
      {InstallStage::ResolvingVersion, "resolving_version"}, {InstallStage::Java, "java"},
      {InstallStage::Loader, "loader"},   {InstallStage::Client, "client"},
      {InstallStage::Libraries, "libraries"}, {InstallStage::Assets, "assets"},
      {InstallStage::Mods, "mods"},       {InstallStage::Launching, "launching"}};
  for (const auto& [stage, text] : stages) {
    // Each stage is written as its snake_case name.
    EXPECT_EQ(install_progress_json(InstallProgress{StageProgress{stage}}),
              fmt::format(R"({{"kind":"stage","stage":"{}"}})", text));
  }
  // The largest 64-bit value is printed digit for digit, so byte counts lose no precision.
  EXPECT_EQ(install_progress_json(InstallProgress{net::FilesProgress{3, 10, 18446744073709551615u, 0}}),
            R"({"kind":"files","done_files":3,"total_files":10,"done_bytes":18446744073709551615,"total_bytes":0})");
  EXPECT_EQ(install_progress_json(InstallProgress{FinishedProgress{}}), R"({"kind":"finished"})");
}

TEST(InstallProgress, BatchCountsReachTheSinkAsFilesRecords) {
  test::ProgressLog log;
  const net::ProgressSink batch = files_progress(log.sink());
  // Each call on the wrapped sink adds one files record at once, in the order of the calls.
  batch(net::FilesProgress{0, 2, 0, 7});
  batch(net::FilesProgress{1, 2, 7, 7});
  report_stage(log.sink(), InstallStage::Assets);
  EXPECT_EQ(log.json(), (std::vector<std::string>{
                            R"({"kind":"files","done_files":0,"total_files":2,"done_bytes":0,"total_bytes":7})",
                            R"({"kind":"files","done_files":1,"total_files":2,"done_bytes":7,"total_bytes":7})",
                            R"({"kind":"stage","stage":"assets"})"}));
}

}  // namespace
}  // namespace tess::install
