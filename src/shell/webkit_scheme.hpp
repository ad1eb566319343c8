#pragma once
// The page's origin: velunda://app/ serves the files compiled into the executable.
#include <webkit2/webkit2.h>

namespace velunda {

inline constexpr const char* page_scheme = "velunda";
inline constexpr const char* page_url = "velunda://app/index.html";

void register_page_scheme(WebKitWebContext* context);

// True for URLs of the page's own origin (velunda://app/...).
bool is_page_url(const char* url);

}  // namespace velunda
