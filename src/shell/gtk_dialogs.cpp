#include "shell/gtk_dialogs.hpp"

#include <string>

#include "shell/glib_ptr.hpp"

namespace velunda {
namespace {

struct PendingAnswer {
  CommandBridge::Reply reply;
};

void file_dialog_response_cb(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<PendingAnswer*>(data);
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Only local files: a location without a local path answers "nothing chosen".
    GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (path) answer = std::string(path.get());
  }
  state->reply(reply_text(answer));
  delete state;
  g_object_unref(dialog);
}

void show_file_dialog(GtkWindow* parent, const DialogRequest& request, CommandBridge::Reply reply) {
  bool save = request.kind == DialogKind::save_file;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(save ? "Save File" : "Open File", parent,
                                  save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& pattern : extension_patterns(filter)) gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.default_path && !request.default_path->empty()) {
      const std::string& wanted = *request.default_path;
      if (wanted.find('/') == std::string::npos) {
        gtk_file_chooser_set_current_name(chooser, wanted.c_str());
      } else {
        GCharPtr folder(g_path_get_dirname(wanted.c_str()));
        GCharPtr name(g_path_get_basename(wanted.c_str()));
        gtk_file_chooser_set_current_folder(chooser, folder.get());
        gtk_file_chooser_set_current_name(chooser, name.get());
      }
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(file_dialog_response_cb), new PendingAnswer{std::move(reply)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void ask_response_cb(GtkDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<PendingAnswer*>(data);
  state->reply(reply_text(Json(response == GTK_RESPONSE_OK)));
  delete state;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void message_response_cb(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

void show_message_box(GtkWindow* parent, const DialogRequest& request, CommandBridge::Reply reply) {
  bool ask = request.kind == DialogKind::ask;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             ask ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             ask ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Velunda");
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);  // Enter is OK
  if (ask) {
    // Closing the box any other way (Escape, the frame's close button) is Cancel.
    g_signal_connect(dialog, "response", G_CALLBACK(ask_response_cb), new PendingAnswer{std::move(reply)});
  } else {
    g_signal_connect(dialog, "response", G_CALLBACK(message_response_cb), nullptr);
    reply(reply_text(Json(nullptr)));  // the page does not wait for a message box
  }
  gtk_widget_show(dialog);
}

}  // namespace

void show_page_dialog(GtkWindow* parent, DialogRequest request, CommandBridge::Reply reply) {
  switch (request.kind) {
    case DialogKind::open_file:
    case DialogKind::save_file: show_file_dialog(parent, request, std::move(reply)); break;
    case DialogKind::message:
    case DialogKind::ask: show_message_box(parent, request, std::move(reply)); break;
  }
}

}  // namespace velunda
