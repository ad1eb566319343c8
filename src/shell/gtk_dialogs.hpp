#pragma once
// The page's own dialogs: open file, save file, message box, question box.
#include <gtk/gtk.h>

#include "shell/bridge.hpp"

namespace velunda {

// Shows the dialog over `parent` (may be null) and answers `reply` when the user is
// done with it: the chosen path or null, true or false; a message box answers at once.
void show_page_dialog(GtkWindow* parent, DialogRequest request, CommandBridge::Reply reply);

}  // namespace velunda
