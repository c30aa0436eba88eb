#pragma once
// Whether the machine has a GPU to draw with, and what the launcher's own process skips without one.

namespace tess::desktop {

// Whether the machine has a GPU the web engine may draw with (a render node of the kernel's DRM).
bool gpu_present();

// Without a GPU the launcher's process draws nothing with GL, yet GTK would still ask the X server which
// of its visuals GL can draw to, and WebKit would still open an EGL display: each loads the software GL
// driver (Mesa with LLVM, a tenth of a second and tens of megabytes) on the way to the first picture.
// This turns both off for the launcher's process alone: the settings that do it are in the environment
// only while GTK reads its own and the EGL dispatcher lists its drivers, then the player's values are
// back, so the web processes (whose engine needs EGL) and everything the launcher starts (the game, the
// browser) get the environment the launcher was started with. Call it once, before gtk_init and before
// any other thread starts. Where the player set either variable, the player's value is used.
void keep_gl_drivers_out_of_the_launcher();

}  // namespace tess::desktop
