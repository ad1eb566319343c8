#pragma once
// Closing the window asks the page first, so it can offer to save unsaved changes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velunda {

// From now on the window's close button (the window manager's delete request) does not close
// the window at once: the page's close guard is asked, and the window closes when it answers
// yes, or when the page cannot answer at all. Further close requests while the page is asking
// are ignored.
void guard_window_close(GtkWindow* window, WebKitWebView* view);

}  // namespace velunda
