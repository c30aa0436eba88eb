#pragma once
// The file dialog that a page opens to pick files or folders: options {directory, multiple, title,
// defaultPath, filters: [{name, extensions}]}; the answer is the chosen path, a list of paths when
// `multiple`, or null when cancelled. Hidden files and folders are shown; without a defaultPath it opens
// in the first game folder of the player's other launchers, else in the home folder.

#include <gtk/gtk.h>
#include <jsc/jsc.h>

#include "desktop/bridge.hpp"

namespace tess::desktop {

void open_file_dialog(GtkWindow* parent, JSCValue* options, const Reply& reply);

}  // namespace tess::desktop
