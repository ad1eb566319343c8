#pragma once
// The transport between the page and the command bridge: the page's half is
// bridge.js, injected at document start; this is the native half.
#include <memory>

#include <webkit2/webkit2.h>

#include "shell/bridge.hpp"

namespace velunda {

inline constexpr const char* bridge_handler_name = "velunda";

// Injects bridge.js and routes the page's messages to `bridge`, which must outlive
// the content manager.
void install_bridge(WebKitUserContentManager* manager, CommandBridge& bridge);

}  // namespace velunda
