/*
 * Adapts the download engine's counts into installation records and turns records into compact
 * JSON for the page.
 */
#include "install/progress.hpp"

namespace tess::install {

net::ProgressSink files_progress(ProgressSink sink) {
  return [sink = std::move(sink)](const net::FilesProgress& counts) { sink(InstallProgress{counts}); };
}

std::string install_progress_json(const InstallProgress& progress) { return json::write_compact(progress); }

}  // namespace tess::install
