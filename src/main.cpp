// Start-up until the window exists: make the default scripts folder and say so.
#include <cstdio>

#include "commands/script_files.hpp"

int main() {
  velunda::ensure_default_scripts_folder();
  std::puts("Velunda: the application window is not built yet; use velunda-cmd to call the backend.");
  return 0;
}
