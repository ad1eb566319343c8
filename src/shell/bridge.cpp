/*
 * Turns messages from the page into command or dialog calls, and their results into text for the
 * page. CommandBridge::handle parses a message with parse_page_message, answers a bad one at once,
 * and passes a command to run_command or a dialog to the dialog handler, along with the reply
 * callback. A command runs either on the calling thread or as an executor task whose reply is
 * posted to the UI thread. Reply texts and event scripts pass through valid_text last, so they
 * leave as valid UTF-8. The rest serves file dialogs: extension patterns, default extensions and
 * the save choice.
 */
#include "shell/bridge.hpp"

#include <cctype>

#include "models/json_reader.hpp"
#include "models/json_writer.hpp"
#include "models/text.hpp"

namespace velunda {
namespace {

Error malformed(const std::string& reason) { return error("Malformed message from the page: " + reason); }

// The page's text as it came, but never invalid UTF-8 on the way back into JavaScript.
std::string valid_text(std::string text) {
  if (is_valid_utf8(text)) return text;
  return decode_utf8_lossy(text);
}

// Missing or null filters mean none, while one bad filter refuses the whole list, so no half-read
// list gets to a dialog.
Result<std::vector<FileFilter>> read_filters(const Json& options) {
  std::vector<FileFilter> filters;
  auto it = options.find("filters");
  if (it == options.end() || it->is_null()) return filters;
  if (!it->is_array()) return malformed("\"filters\" is not an array");
  for (const auto& item : *it) {
    if (!item.is_object()) return malformed("a filter is not an object");
    FileFilter filter;
    auto name = item.find("name");
    if (name == item.end() || !name->is_string()) return malformed("a filter has no \"name\" text");
    filter.name = name->get<std::string>();
    auto extensions = item.find("extensions");
    if (extensions == item.end() || !extensions->is_array()) return malformed("a filter has no \"extensions\" array");
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) return malformed("an extension is not a text");
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

Result<PageRequest> read_dialog(const Json& message, const std::string& kind) {
  DialogRequest request;
  if (kind == "open" || kind == "save") {
    request.kind = kind == "open" ? DialogKind::open_file : DialogKind::save_file;
    Json options = Json::object();
    if (auto it = message.find("options"); it != message.end() && !it->is_null()) {
      if (!it->is_object()) return malformed("\"options\" is not an object");
      options = *it;
    }
    auto filters = read_filters(options);
    if (!filters) return filters.take_error();
    request.filters = std::move(*filters);
    if (auto it = options.find("defaultPath"); it != options.end() && !it->is_null()) {
      if (!it->is_string()) return malformed("\"defaultPath\" is not a text");
      request.default_path = it->get<std::string>();
    }
    return PageRequest(std::move(request));
  }
  if (kind == "message" || kind == "ask" || kind == "save_changes") {
    request.kind = kind == "message" ? DialogKind::message : kind == "ask" ? DialogKind::ask : DialogKind::save_changes;
    auto it = message.find("text");
    if (it == message.end() || !it->is_string()) return malformed("the dialog has no \"text\"");
    request.text = it->get<std::string>();
    return PageRequest(std::move(request));
  }
  if (kind == "choose") {
    request.kind = DialogKind::choose;
    auto text = message.find("text");
    if (text == message.end() || !text->is_string()) return malformed("the dialog has no \"text\"");
    request.text = text->get<std::string>();
    auto choices = message.find("choices");
    if (choices == message.end() || !choices->is_array() || choices->empty() || choices->size() > 4)
      return malformed("\"choices\" is not a list of one to four texts");
    for (const auto& choice : *choices) {
      if (!choice.is_string() || choice.get_ref<const std::string&>().empty())
        return malformed("\"choices\" is not a list of one to four texts");
      request.choices.push_back(choice.get<std::string>());
    }
    return PageRequest(std::move(request));
  }
  return malformed("unknown dialog \"" + kind + "\"");
}

}  // namespace

Result<PageRequest> parse_page_message(std::string_view text) {
  auto parsed = parse_json_text(text);
  if (!parsed) return malformed(parsed.error());
  const Json& message = *parsed;
  if (!message.is_object()) return malformed("not an object");

  // A message with both keys is taken as a command; "dialog" is looked at only without "cmd".
  if (auto cmd = message.find("cmd"); cmd != message.end()) {
    if (!cmd->is_string()) return malformed("\"cmd\" is not a text");
    CommandCall call;
    call.name = cmd->get<std::string>();
    // The arguments are JSON text inside the JSON message, as in {"cmd":"x","args":"{\"n\":1}"},
    // so they are parsed in a second pass. Missing or null arguments leave call.args at its
    // default.
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
      if (!args->is_string()) return malformed("\"args\" is not a JSON text");
      auto value = parse_json_text(args->get_ref<const std::string&>());
      if (!value) return malformed(value.error());
      if (!value->is_object()) return malformed("the arguments are not an object");
      call.args = std::move(*value);
    }
    return PageRequest(std::move(call));
  }
  if (auto dialog = message.find("dialog"); dialog != message.end()) {
    if (!dialog->is_string()) return malformed("\"dialog\" is not a text");
    return read_dialog(message, dialog->get<std::string>());
  }
  return malformed("neither \"cmd\" nor \"dialog\"");
}

std::string reply_text(const Result<Json>& answer) {
  std::string out;
  if (answer) {
    out = "{\"ok\":true,\"value\":";
    write_json(out, *answer, -1, 0);
  } else {
    out = "{\"ok\":false,\"error\":";
    write_json_string(out, answer.error());
  }
  out.push_back('}');
  return valid_text(std::move(out));
}

std::string written_reply_text(const std::function<Result<void>(std::string& out)>& write) {
  std::string out = "{\"ok\":true,\"value\":";
  // What write has put into out before failing is dropped: reply_text starts a fresh text, so a
  // half-written value never gets out.
  if (auto written = write(out); !written) return reply_text(written.take_error());
  out.push_back('}');
  return valid_text(std::move(out));
}

std::string event_script(std::string_view event, const Json& payload) {
  // Both go in as string literals: the page parses the payload text itself, so
  // nothing in the event can be read as code.
  std::string out = "window.__velundaDispatch&&window.__velundaDispatch(";
  // The guard before the call makes the script do nothing while the page has no dispatcher. The
  // payload is encoded twice: {"a":1} goes in as "{\"a\":1}".
  write_json_string(out, event);
  out.push_back(',');
  write_json_string(out, json_text(payload));
  out += ");";
  return valid_text(std::move(out));
}

// Letters become two-character classes so that the match ignores case: "png" gives *.[pP][nN][gG],
// and "tar.gz" keeps its inner dot as it is.
std::vector<std::string> extension_patterns(const FileFilter& filter) {
  std::vector<std::string> patterns;
  for (const auto& extension : filter.extensions) {
    if (extension.empty() || extension == "*") {
      patterns.emplace_back("*");
      continue;
    }
    std::string pattern = "*.";
    for (char c : extension) {
      auto u = static_cast<unsigned char>(c);
      // isalpha needs an unsigned char value, and in some locales it accepts bytes from 0x80 up;
      // the second test keeps the bytes of a UTF-8 character together.
      if (std::isalpha(u) && u < 0x80) {
        pattern += '[';
        pattern += static_cast<char>(std::tolower(u));
        pattern += static_cast<char>(std::toupper(u));
        pattern += ']';
      } else if (c == '[' || c == ']' || c == '*' || c == '?') {
        // Taken literally: a one-character class matches just that character.
        pattern += '[';
        pattern += c;
        pattern += ']';
      } else {
        pattern += c;
      }
    }
    patterns.push_back(std::move(pattern));
  }
  return patterns;
}

std::string_view save_choice_text(SaveChoice choice) {
  switch (choice) {
    case SaveChoice::save: return "save";
    case SaveChoice::discard: return "discard";
    // Shares the final return with values outside the cases, so those read as cancel too.
    case SaveChoice::cancel: break;
  }
  return "cancel";
}

// Only the first extension of the first filter is considered: with csv, /tmp/report becomes
// /tmp/report.csv, and /tmp/a.txt stays.
std::string with_default_extension(const std::string& path, const std::vector<FileFilter>& filters) {
  if (filters.empty() || filters.front().extensions.empty()) return path;
  const std::string& extension = filters.front().extensions.front();
  if (extension.empty() || extension.find_first_of("*?[]/") != std::string::npos) return path;
  std::string_view name = path;
  // Only the last path part is searched, so the dot in /v1.2/report does not count as an
  // extension.
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // A dot at the start names a hidden file, not an extension.
  if (name.empty() || name.find('.', 1) != std::string_view::npos) return path;
  return path + "." + extension;
}

CommandBridge::CommandBridge(Executor& executor, PostToUi post_to_ui, CommandContext context, DialogHandler dialogs,
                             CommandRoutes routes)
    : executor_(executor),
      post_to_ui_(std::move(post_to_ui)),
      context_(std::move(context)),
      dialogs_(std::move(dialogs)),
      routes_(std::move(routes)) {
  // The check reads context_, since context has been moved from. The default holds a reference to
  // the executor, which must outlive each copy of the context, those in queued tasks included.
  if (!context_.spawn) context_.spawn = [&executor](std::function<void()> work) { executor.submit(std::move(work)); };
}

// On each path the reply is either called here or handed on, never both; whoever receives it must
// answer the page.
void CommandBridge::handle(std::string_view message, Reply reply) {
  auto request = parse_page_message(message);
  if (!request) {
    reply(reply_text(request.take_error()));
    return;
  }
  if (auto* call = std::get_if<CommandCall>(&*request)) {
    run_command(std::move(*call), std::move(reply));
  } else if (dialogs_) {
    dialogs_(std::get<DialogRequest>(std::move(*request)), std::move(reply));
  } else {
    reply(reply_text(error("Dialogs are not available")));
  }
}

namespace {

// A command's answer text; one that may be large is written straight into the text, not
// built as a value first and then written. A route that throws instead of answering gets an
// error answer: the page waits for exactly one reply to every call.
std::string answer_text(const CommandRoutes& routes, const CommandCall& call, const CommandContext& context) noexcept {
  try {
    // The text route needs both functions set and a yes for this name; otherwise dispatch builds a
    // value. The test stands inside the try, so a throw from it is answered too.
    if (routes.write && routes.writes_text && routes.writes_text(call.name))
      return written_reply_text([&](std::string& out) { return routes.write(call.name, call.args, context, out); });
    return reply_text(routes.dispatch(call.name, call.args, context));
  } catch (const std::exception& failure) {
    return reply_text(error("command " + call.name + " failed: " + failure.what()));
  } catch (...) {
    // Something thrown that is not a std::exception has no what(), so only the command's name is
    // given.
    return reply_text(error("command " + call.name + " failed"));
  }
}

}  // namespace

void CommandBridge::run_command(CommandCall call, Reply reply) {
  // Unknown names run "directly": the table answers them with its not-found text.
  auto run_on = routes_.run_on(call.name).value_or(RunOn::direct);
  if (run_on == RunOn::direct) {
    // The reply is called before handle returns, so a slow direct command holds up the calling
    // thread.
    reply(answer_text(routes_, call, context_));
    return;
  }
  // The task holds copies, not the bridge: it may outlive it.
  executor_.submit([routes = routes_, context = context_, post_to_ui = post_to_ui_, call = std::move(call),
                    reply = std::move(reply)]() mutable {
    // The lambda is mutable so that reply can be moved out below; from a const capture std::move
    // would copy, and the original would stay in the task.
    auto text = answer_text(routes, call, context);
    // The reply (and whatever it holds of the web view) is used and released on the
    // UI thread only; nothing of it stays behind in this task.
    post_to_ui([reply = std::move(reply), text = std::move(text)] { reply(text); });
  });
}

}  // namespace velunda
