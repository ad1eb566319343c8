/*
 * Turns a DialogRequest into a GTK dialog and the user's response into a JSON reply.
 * show_page_dialog picks a builder by kind; the builder moves the reply into a heap object passed
 * to the dialog's response signal, shows the dialog and returns without waiting. The response
 * callback later takes that object back, answers and disposes of the dialog. A plain message box
 * differs by answering as soon as it is built, and a save may hand its reply on to a second dialog
 * that confirms replacing a file.
 */
#include "shell/gtk_dialogs.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "commands/user_folders.hpp"
#include "shell/c_edge.hpp"
#include "shell/glib_ptr.hpp"

namespace velunda {
namespace {

// The signal connection holds this as a raw pointer until the response callback adopts it in a
// unique_ptr. The callback must therefore run at most once per dialog, which is why each one ends
// by destroying its dialog.
struct PendingAnswer {
  CommandBridge::Reply reply;
};

// Holds more than the reply because a save is not settled when the chooser closes: the filters
// supply the default extension, and the parent is needed if a second dialog has to open.
struct PendingFile {
  CommandBridge::Reply reply;
  GtkWindow* parent;
  bool save;
  std::vector<FileFilter> filters;
};

// Answers in the same form as the file dialog, so the page cannot tell that a second question was
// asked: the path for Replace, null for every other response.
void replace_response_cb(GtkDialog* dialog, gint response, gpointer data) noexcept {
  std::unique_ptr<PendingAnswer> state(static_cast<PendingAnswer*>(data));
  at_c_edge("replace_response_cb", [&] {
    // The string belongs to the dialog and is freed with it, so it is copied and answered before
    // the destroy below.
    std::string path = static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), "velunda-path"));
    state->reply(reply_text(response == GTK_RESPONSE_ACCEPT ? Json(path) : Json(nullptr)));
  });
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The dialog confirmed replacing the name the user typed, not the one with the extension
// added, so replacing that file is asked here, as the dialog itself would have.
void confirm_replace(GtkWindow* parent, const std::string& path, CommandBridge::Reply reply) {
  GCharPtr name(g_path_get_basename(path.c_str()));
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "A file named “%s” already exists. Do you want to replace it?", name.get());
  gtk_window_set_title(GTK_WINDOW(dialog), "Velunda");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
  // Enter keeps the existing file; replacing it takes a deliberate choice.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  // The dialog gets its own copy of the path, since the caller's string is gone by the time the
  // user responds.
  g_object_set_data_full(G_OBJECT(dialog), "velunda-path", g_strdup(path.c_str()), g_free);
  g_signal_connect(dialog, "response", G_CALLBACK(replace_response_cb), new PendingAnswer{std::move(reply)});
  gtk_widget_show(dialog);
}

// Leaves the answer null unless a local path was accepted. If completing a save name turns /data/a
// into /data/a.txt and that file exists, nothing is answered here and confirm_replace takes over
// the reply.
void settle_file_dialog(GtkNativeDialog* dialog, gint response, PendingFile* state) {
  Json answer = nullptr;
  std::string needs_confirmation;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Only local files: a location without a local path answers "nothing chosen".
    GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (path) {
      std::string chosen = path.get();
      if (state->save) {
        std::string completed = with_default_extension(chosen, state->filters);
        // Only a changed name is checked: the chooser's own overwrite confirmation has already
        // covered an unchanged one, and asking again would prompt twice.
        if (completed != chosen && g_file_test(completed.c_str(), G_FILE_TEST_EXISTS)) needs_confirmation = completed;
        chosen = std::move(completed);
      }
      answer = std::move(chosen);
    }
  }
  // The reply is either called here or moved into the second dialog, never both, so the page gets
  // one answer.
  if (needs_confirmation.empty()) {
    state->reply(reply_text(answer));
  } else {
    confirm_replace(state->parent, needs_confirmation, std::move(state->reply));
  }
}

// The dialog is released last because settling still reads the chosen filename from it. A native
// dialog is no widget, so the reference from its creation is dropped with an unref instead of
// gtk_widget_destroy.
void file_dialog_response_cb(GtkNativeDialog* dialog, gint response, gpointer data) noexcept {
  std::unique_ptr<PendingFile> state(static_cast<PendingFile*>(data));
  at_c_edge("file_dialog_response_cb", [&] { settle_file_dialog(dialog, response, state.get()); });
  g_object_unref(dialog);
}

// An existing folder to start in: the folder part of `path`, or the default scripts folder
// for a bare name or no path at all.
std::string start_folder(const std::optional<std::string>& path) {
  std::string folder;
  // A path of /data/a.txt starts in /data, while a bare a.txt starts in the default scripts
  // folder.
  if (path && path->find('/') != std::string::npos) {
    GCharPtr dir(g_path_get_dirname(path->c_str()));
    folder = dir.get();
  } else {
    folder = default_scripts_folder().string();
  }
  // An empty result means the folder does not exist; show_file_dialog then sets none and leaves
  // the starting place to the chooser.
  return g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR) ? folder : std::string();
}

void show_file_dialog(GtkWindow* parent, const DialogRequest& request, CommandBridge::Reply reply) {
  bool save = request.kind == DialogKind::save_file;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      save ? "Save File" : "Open File", parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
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
  const auto& wanted = request.default_path;
  if (std::string folder = start_folder(wanted); !folder.empty())
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (save) {
    // GTK 3 does not ask before overwriting unless told to, and settle_file_dialog relies on this
    // question having been asked for unchanged names.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // A trailing slash names only a folder: for /data/out/ the basename would be "out", and the
    // folder's name would be proposed as the file name.
    if (wanted && !wanted->empty() && wanted->back() != '/') {
      GCharPtr name(g_path_get_basename(wanted->c_str()));
      gtk_file_chooser_set_current_name(chooser, name.get());
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The filters are copied because the request is gone once show_page_dialog returns, long before
  // the user picks a file.
  auto* pending = new PendingFile{std::move(reply), parent, save, request.filters};
  g_signal_connect(dialog, "response", G_CALLBACK(file_dialog_response_cb), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// True only for the OK button; any other way out of the box, with its own response code, answers
// false.
void ask_response_cb(GtkDialog* dialog, gint response, gpointer data) noexcept {
  std::unique_ptr<PendingAnswer> state(static_cast<PendingAnswer*>(data));
  at_c_edge("ask_response_cb", [&] { state->reply(reply_text(Json(response == GTK_RESPONSE_OK))); });
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Has no state to free or reply to send, as show_message_box answered before the box was shown.
void message_response_cb(GtkDialog* dialog, gint, gpointer) noexcept { gtk_widget_destroy(GTK_WIDGET(dialog)); }

void save_changes_response_cb(GtkDialog* dialog, gint response, gpointer data) noexcept {
  std::unique_ptr<PendingAnswer> state(static_cast<PendingAnswer*>(data));
  // Escape and the frame's close button answer Cancel: nothing is thrown away unasked.
  SaveChoice choice = response == GTK_RESPONSE_ACCEPT   ? SaveChoice::save
                      : response == GTK_RESPONSE_REJECT ? SaveChoice::discard
                                                        : SaveChoice::cancel;
  at_c_edge("save_changes_response_cb", [&] { state->reply(reply_text(Json(std::string(save_choice_text(choice))))); });
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The response codes given to the buttons here are what save_changes_response_cb maps back: ACCEPT
// to save, REJECT to discard, anything else to cancel. Change them together.
void show_save_changes(GtkWindow* parent, const DialogRequest& request, CommandBridge::Reply reply) {
  // The text goes in as an argument to "%s", not as the format itself, so a percent sign in it is
  // shown as written.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Velunda");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "Your changes will be lost if you don't save them.");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Do_n't Save", GTK_RESPONSE_REJECT, "_Cancel", GTK_RESPONSE_CANCEL,
                         "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);  // Enter is Save
  g_signal_connect(dialog, "response", G_CALLBACK(save_changes_response_cb), new PendingAnswer{std::move(reply)});
  gtk_widget_show(dialog);
}

// GTK's predefined responses are all negative, so a value from 0 up can only be the index
// show_choice gave a button: response 2 answers 2, while GTK_RESPONSE_CANCEL answers null.
void choice_response_cb(GtkDialog* dialog, gint response, gpointer data) noexcept {
  std::unique_ptr<PendingAnswer> state(static_cast<PendingAnswer*>(data));
  // The choices answer their index; Cancel, Escape and the frame's close button null.
  at_c_edge("choice_response_cb", [&] {
    state->reply(reply_text(response >= 0 ? Json(static_cast<std::int64_t>(response)) : Json(nullptr)));
  });
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A button label shows the text as given: an underscore of the text is no mnemonic.
std::string plain_label(const std::string& text) {
  std::string label;
  for (char c : text) {
    // GTK reads a doubled underscore as a literal one, so run_all becomes run__all and is
    // displayed as run_all.
    if (c == '_') label.push_back('_');
    label.push_back(c);
  }
  return label;
}

// Each choice button uses its index as its response code. With three choices the buttons are added
// as Cancel, 2, 1, 0; the loop tests the unsigned index before lowering it, so it stops after 0
// without wrapping, and an empty list adds only Cancel.
void show_choice(GtkWindow* parent, const DialogRequest& request, CommandBridge::Reply reply) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Velunda");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  // The first choice is the one offered: it goes last, where the affirmative button sits,
  // and Enter chooses it.
  for (std::size_t i = request.choices.size(); i-- > 0;)
    gtk_dialog_add_button(GTK_DIALOG(dialog), plain_label(request.choices[i]).c_str(), static_cast<gint>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  g_signal_connect(dialog, "response", G_CALLBACK(choice_response_cb), new PendingAnswer{std::move(reply)});
  gtk_widget_show(dialog);
}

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
    // No state is attached, because the reply is used up on the next line instead of waiting for
    // the response.
    g_signal_connect(dialog, "response", G_CALLBACK(message_response_cb), nullptr);
    reply(reply_text(Json(nullptr)));  // the page does not wait for a message box
  }
  gtk_widget_show(dialog);
}

}  // namespace

// Returns while the dialog is still open. The request lives only as long as this call, so a
// builder must copy whatever its callback needs later; the reply moves into the one builder
// chosen.
void show_page_dialog(GtkWindow* parent, DialogRequest request, CommandBridge::Reply reply) {
  switch (request.kind) {
    case DialogKind::open_file:
    case DialogKind::save_file: show_file_dialog(parent, request, std::move(reply)); break;
    case DialogKind::message:
    case DialogKind::ask: show_message_box(parent, request, std::move(reply)); break;
    case DialogKind::save_changes: show_save_changes(parent, request, std::move(reply)); break;
    case DialogKind::choose: show_choice(parent, request, std::move(reply)); break;
  }
}

}  // namespace velunda
