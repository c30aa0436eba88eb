#pragma once
// How far an installation has come, as the page is told: the stage an operation is in, the file and byte
// counts of the batch being downloaded, and, for a launch, that the game has started. Producers hand each
// record to a progress sink that the shell makes per operation; the JSON form is the event's payload.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "json/json.hpp"
#include "net/download.hpp"

namespace tess::install {

// In declared order; the order in which an operation reports them is another matter.
enum class InstallStage { ResolvingVersion, Java, Loader, Client, Libraries, Assets, Mods, Launching };

struct StageProgress {
  InstallStage stage{};
};

struct FinishedProgress {};

// Tagged by "kind": "stage", "files" (the download engine's counts) or "finished".
struct InstallProgress {
  using Variant = std::variant<StageProgress, net::FilesProgress, FinishedProgress>;
  Variant value;
};

// Callable from any thread, returns at once and never fails; it must not block.
using ProgressSink = std::function<void(const InstallProgress&)>;

inline void report_stage(const ProgressSink& sink, InstallStage stage) {
  sink(InstallProgress{StageProgress{stage}});
}

// The download engine's counts of one batch, forwarded to an installation's sink as "files" records.
net::ProgressSink files_progress(ProgressSink sink);

// The record's compact JSON form, "kind" first.
std::string install_progress_json(const InstallProgress& progress);

}  // namespace tess::install

template <>
struct tess::json::UnitEnum<tess::install::InstallStage> {
  using S = tess::install::InstallStage;
  static constexpr std::array variants{
      std::pair{S::ResolvingVersion, std::string_view{"resolving_version"}},
      std::pair{S::Java, std::string_view{"java"}},
      std::pair{S::Loader, std::string_view{"loader"}},
      std::pair{S::Client, std::string_view{"client"}},
      std::pair{S::Libraries, std::string_view{"libraries"}},
      std::pair{S::Assets, std::string_view{"assets"}},
      std::pair{S::Mods, std::string_view{"mods"}},
      std::pair{S::Launching, std::string_view{"launching"}}};
};

template <>
struct tess::json::Record<tess::install::StageProgress> {
  using T = tess::install::StageProgress;
  static constexpr std::string_view name = "variant InstallProgress::Stage";
  static constexpr auto fields = std::tuple{field("stage", &T::stage, Absent::Required)};
};

template <>
struct tess::json::Record<tess::net::FilesProgress> {
  using T = tess::net::FilesProgress;
  static constexpr std::string_view name = "variant InstallProgress::Files";
  static constexpr auto fields = std::tuple{
      field("done_files", &T::done_files, Absent::Required), field("total_files", &T::total_files, Absent::Required),
      field("done_bytes", &T::done_bytes, Absent::Required), field("total_bytes", &T::total_bytes, Absent::Required)};
};

template <>
struct tess::json::Record<tess::install::FinishedProgress> {
  static constexpr std::string_view name = "variant InstallProgress::Finished";
  static constexpr auto fields = std::tuple{};
};

template <>
struct tess::json::TaggedEnum<tess::install::InstallProgress> {
  static constexpr std::string_view name = "InstallProgress";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 3> names{"stage", "files", "finished"};
};
