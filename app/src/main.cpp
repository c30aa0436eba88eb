#include <cstdio>

int main() {
  std::puts("TessLauncher " TESS_VERSION ": the desktop window is not built yet; this build holds the core library.");
  return 0;
}
