#pragma once
// The page side of the shell, without GTK: reading the page's messages, routing
// commands to the command table on the right thread, and the texts sent back.
//
// A message from the page is one JSON text, either a command call
//   {"cmd": "load_script", "args": "{\"path\": \"/x.json\"}"}
// whose arguments travel as their own JSON text (parsed here with the document's rules,
// so numbers and key order survive and the envelope adds no nesting), or a request for
// one of the shell's own dialogs
//   {"dialog": "open" | "save", "options": {"filters": [{"name": "...", "extensions": ["json"]}],
//                                           "defaultPath": "..."}}
//   {"dialog": "message" | "ask" | "save_changes", "text": "..."}
//   {"dialog": "choose", "text": "...", "choices": ["Play Anyway", "Go to Step 3"]}
// The open dialog starts in the folder of its "defaultPath"; the save dialog suggests it (a
// bare name in the default scripts folder). "save_changes" answers "save", "discard" or
// "cancel". "choose" answers the index of the chosen button, or null for Cancel (also
// Escape and the frame's close button).
// Every message is answered exactly once, with {"ok": true, "value": ...} or
// {"ok": false, "error": "..."}.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/window.hpp"
#include "models/result.hpp"
#include "models/script.hpp"
#include "shell/executor.hpp"

namespace velunda {

struct CommandCall {
  std::string name;
  Json args = Json::object();
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

enum class DialogKind { open_file, save_file, message, ask, save_changes, choose };

struct DialogRequest {
  DialogKind kind = DialogKind::message;
  std::vector<FileFilter> filters;          // open_file, save_file
  std::optional<std::string> default_path;  // a file name, or a path
  std::string text;                         // message, ask, save_changes, choose
  std::vector<std::string> choices;         // choose: the buttons beside Cancel
};

// The answers of the save-changes question, as the page receives them.
enum class SaveChoice { save, discard, cancel };
std::string_view save_choice_text(SaveChoice choice);

using PageRequest = std::variant<CommandCall, DialogRequest>;

// Reads one message. A malformed message answers an error text that starts with
// "Malformed message from the page: ".
Result<PageRequest> parse_page_message(std::string_view text);

// The answer text for the page's promise.
std::string reply_text(const Result<Json>& answer);

// The answer text of a value that `write` appends as JSON text to the text given, or of
// its error.
std::string written_reply_text(const std::function<Result<void>(std::string& out)>& write);

// The script that delivers one event to the page's listeners.
std::string event_script(std::string_view event, const Json& payload);

// Glob patterns for one filter's extensions: "json" gives "*.[jJ][sS][oO][nN]", so
// the filter ignores letter case; "*" and an empty extension give "*".
std::vector<std::string> extension_patterns(const FileFilter& filter);

// A chosen save path whose file name has no extension gets the first filter's first one
// ("handbuilt" becomes "handbuilt.json"); other paths come back unchanged.
std::string with_default_extension(const std::string& path, const std::vector<FileFilter>& filters);

// Where command calls go: the command table, or a stand-in in tests.
struct CommandRoutes {
  using Dispatch = std::function<Result<Json>(std::string_view, const Json&, const CommandContext&)>;
  Dispatch dispatch = dispatch_command;
  std::function<std::optional<RunOn>(std::string_view)> run_on = command_run_on;
  // The commands whose answer text is written as they work (no value held), and the writer.
  std::function<bool(std::string_view)> writes_text = command_writes_text;
  std::function<Result<void>(std::string_view, const Json&, const CommandContext&, std::string&)> write =
      write_command_answer;
};

// Routes the page's messages. Lives on the UI thread; every reply runs there too.
class CommandBridge {
 public:
  using Reply = std::function<void(const std::string& reply_text)>;
  using PostToUi = std::function<void(std::function<void()>)>;
  using DialogHandler = std::function<void(DialogRequest, Reply)>;

  // `context` goes to every command; its spawn, when empty, is set to this executor.
  CommandBridge(Executor& executor, PostToUi post_to_ui, CommandContext context, DialogHandler dialogs,
                CommandRoutes routes = {});

  // Called on the UI thread for each message. Direct commands, unknown names and
  // malformed messages answer before this returns; task commands answer later,
  // through post_to_ui.
  void handle(std::string_view message, Reply reply);

 private:
  void run_command(CommandCall call, Reply reply);

  Executor& executor_;
  PostToUi post_to_ui_;
  CommandContext context_;
  DialogHandler dialogs_;
  CommandRoutes routes_;
};

}  // namespace velunda
