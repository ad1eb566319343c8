#include "shell/close_guard.hpp"

#include <memory>

#include "shell/c_edge.hpp"
#include "shell/glib_ptr.hpp"

namespace velunda {
namespace {

// The page's side: window.__velundaMayClose, set up by the bridge script.
constexpr char ask_page[] = "return await window.__velundaMayClose();";

// Shared by the window's handler and a pending question, either of which may end first.
struct CloseGuard {
  GWeakRef window;
  GWeakRef view;
  bool asking = false;
  bool allowed = false;

  CloseGuard(GtkWindow* w, WebKitWebView* v) {
    g_weak_ref_init(&window, w);
    g_weak_ref_init(&view, v);
  }
  ~CloseGuard() {
    g_weak_ref_clear(&window);
    g_weak_ref_clear(&view);
  }
  CloseGuard(const CloseGuard&) = delete;
  CloseGuard& operator=(const CloseGuard&) = delete;
};

using GuardPtr = std::shared_ptr<CloseGuard>;

void page_answered_cb(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<GuardPtr> holder(static_cast<GuardPtr*>(data));
  CloseGuard& guard = **holder;
  guard.asking = false;
  GError* failure = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &failure);
  // A page that cannot answer (still loading, gone, broken) does not keep the window open.
  bool close = true;
  if (value) {
    if (jsc_value_is_boolean(value)) close = jsc_value_to_boolean(value);
    g_object_unref(value);
  }
  if (failure) g_error_free(failure);
  if (!close) return;
  GObjectPtr<GtkWindow> window(static_cast<GtkWindow*>(g_weak_ref_get(&guard.window)));
  if (!window) return;
  guard.allowed = true;
  gtk_widget_destroy(GTK_WIDGET(window.get()));
}

gboolean ask_before_closing(const GuardPtr& guard) {
  if (guard->allowed) return FALSE;
  if (guard->asking) return TRUE;
  GObjectPtr<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(&guard->view)));
  if (!view) return FALSE;
  guard->asking = true;
  webkit_web_view_call_async_javascript_function(view.get(), ask_page, -1, nullptr, nullptr, nullptr, nullptr,
                                                 page_answered_cb, new GuardPtr(guard));
  return TRUE;  // the window stays until the page answers
}

gboolean delete_event_cb(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  // When the page cannot be asked, the window closes, as for a page that cannot answer.
  return at_c_edge("delete_event_cb", gboolean(FALSE),
                   [data] { return ask_before_closing(*static_cast<GuardPtr*>(data)); });
}

}  // namespace

void guard_window_close(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect_data(
      window, "delete-event", G_CALLBACK(delete_event_cb), new GuardPtr(std::make_shared<CloseGuard>(window, view)),
      [](gpointer data, GClosure*) { delete static_cast<GuardPtr*>(data); }, GConnectFlags{});
}

}  // namespace velunda
