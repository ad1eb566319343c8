#pragma once
// The page files and the shell's own files (the bridge script, the icon), compiled
// into the executable as one compressed resource bundle.
#include <string>
#include <string_view>

#include <glib.h>

#include "shell/glib_ptr.hpp"

namespace velunda {

// Makes the bundle available; cheap and idempotent.
void register_page_resources();

struct PageFile {
  GBytesPtr bytes;
  std::string content_type;
};

// A page file by its path in the page's origin ("/" is "/index.html"). Null bytes
// when there is no such file; nothing outside the page's own files is reachable.
PageFile find_page_file(std::string_view path);

// The shell's own files: "bridge.js", "velunda.png".
GBytesPtr shell_file(std::string_view name);

// The MIME type the page file is served with, by its extension.
std::string content_type_for(std::string_view path);

}  // namespace velunda
