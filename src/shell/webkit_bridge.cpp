#include "shell/webkit_bridge.hpp"

#include <string>

#include "shell/c_edge.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/page_resources.hpp"

namespace velunda {
namespace {

// Keeps the page's pending promise until the answer is ready. Used, and destroyed,
// on the UI thread only (the bridge sees to that).
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const std::string& text) {
    GObjectPtr<JSCValue> value(jsc_value_new_string(context_, text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) noexcept {
  bool handed_over = false;
  at_c_edge("message_cb", [&] {
    auto& bridge = *static_cast<CommandBridge*>(data);
    std::string text;
    if (jsc_value_is_string(value)) {
      GCharPtr raw(jsc_value_to_string(value));
      text = raw.get();
    }  // anything else is not a message text; the bridge answers it as malformed
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    handed_over = true;
    bridge.handle(text, [pending](const std::string& answer) { pending->answer(answer); });
  });
  // Failed before the bridge had it: the page's promise settles all the same.
  if (!handed_over) webkit_script_message_reply_return_error_message(reply, "The message could not be handled");
  return TRUE;  // the reply is ours to answer, now or later
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, CommandBridge& bridge) {
  GBytesPtr source = shell_file("bridge.js");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(source.get(), &size));
  std::string script(data, size);
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);

  g_signal_connect(manager, "script-message-with-reply-received::velunda", G_CALLBACK(message_cb), &bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_handler_name, nullptr);
}

}  // namespace velunda
