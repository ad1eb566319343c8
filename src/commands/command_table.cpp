// The command table: each entry names a command, says where it runs, and decodes its
// arguments in table order before calling its handler.
#include "commands/command_table.hpp"

#include <array>
#include <exception>
#include <functional>

#include "commands/data.hpp"
#include "commands/dialogs.hpp"
#include "commands/playback.hpp"
#include "commands/position_picker.hpp"
#include "commands/python_runner.hpp"
#include "commands/recording.hpp"
#include "commands/recovery.hpp"
#include "commands/save_copies.hpp"
#include "commands/script_files.hpp"
#include "commands/syntax_check.hpp"
#include "models/json_reader.hpp"
#include "models/json_writer.hpp"

namespace velunda {
namespace {

// Thrown by the decoders and caught in dispatch_command: the first failing argument
// ends the decoding.
struct ArgumentFailure {
  std::string message;
};

class Arguments {
 public:
  Arguments(std::string_view command, const Json& args) : command_(command), args_(args) {}

  std::string required_string(std::string_view key) const {
    const Json& value = required(key);
    if (!value.is_string()) fail(key, invalid_type_message(value, "a string"));
    return value.get<std::string>();
  }

  // A screen position: a whole number that fits 32 bits.
  std::int32_t required_int32(std::string_view key) const {
    const Json& value = required(key);
    if (!value.is_number_integer() || value.get<std::int64_t>() < INT32_MIN || value.get<std::int64_t>() > INT32_MAX)
      fail(key, invalid_type_message(value, "a 32-bit integer"));
    return static_cast<std::int32_t>(value.get<std::int64_t>());
  }

  std::optional<std::string> optional_string(std::string_view key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) fail(key, invalid_type_message(*value, "a string"));
    return value->get<std::string>();
  }

  AutomationScript script(std::string_view key) const {
    auto script = script_from_json(required(key));
    if (!script) fail(key, script.error());
    return std::move(*script);
  }

  std::vector<Action> actions(std::string_view key) const {
    auto actions = actions_from_json(required(key));
    if (!actions) fail(key, actions.error());
    return std::move(*actions);
  }

  // A list of part numbers, or nothing when the key is absent or null.
  std::optional<std::vector<std::uint64_t>> optional_part_ids(std::string_view key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_array()) fail(key, invalid_type_message(*value, "a sequence"));
    std::vector<std::uint64_t> ids;
    ids.reserve(value->size());
    for (const Json& id : *value) ids.push_back(u64_value(key, id));
    return ids;
  }

  // [[number, [action, ...]], ...]; none when the key is absent or null.
  std::vector<RecoveryParts::Part> optional_parts(std::string_view key) const {
    const Json* value = find(key);
    std::vector<RecoveryParts::Part> parts;
    if (!value || value->is_null()) return parts;
    if (!value->is_array()) fail(key, invalid_type_message(*value, "a sequence"));
    for (const Json& part : *value) {
      if (!part.is_array() || part.size() != 2) fail(key, "a part is a pair of its number and its actions");
      auto actions = actions_from_json(part[1]);
      if (!actions) fail(key, actions.error());
      parts.emplace_back(u64_value(key, part[0]), std::move(*actions));
    }
    return parts;
  }

  std::uint64_t unsigned_integer(std::string_view key) const { return u64_value(key, required(key)); }

 private:
  std::string_view command_;
  const Json& args_;

  std::uint64_t u64_value(std::string_view key, const Json& value) const {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
      auto v = value.get<std::int64_t>();
      if (v >= 0) return static_cast<std::uint64_t>(v);
      fail(key, "invalid value: integer `" + std::to_string(v) + "`, expected u64");
    }
    fail(key, invalid_type_message(value, "u64"));
  }

  const Json* find(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(std::string(key));
    return it == args_.end() ? nullptr : &*it;
  }

  const Json& required(std::string_view key) const {
    const Json* value = find(key);
    if (!value) fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
    return *value;
  }

  [[noreturn]] void fail(std::string_view key, const std::string& reason) const {
    throw ArgumentFailure{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                          "`: " + reason};
  }
};

// The optional `encoding` and `delimiter` of the CSV commands: the Read CSV step's own.
CsvOptions csv_options(const Arguments& a) {
  CsvOptions options;
  if (auto encoding = a.optional_string("encoding")) options.encoding = *encoding;
  if (auto delimiter = a.optional_string("delimiter")) options.delimiter = *delimiter;
  return options;
}

template <class T>
Result<Json> to_json_result(Result<T> result) {
  if (!result) return result.take_error();
  if constexpr (std::is_same_v<T, AutomationScript>) {
    return script_to_json(*result);
  } else if constexpr (std::is_same_v<T, std::pair<std::int32_t, std::int32_t>>) {
    return Json::array({result->first, result->second});
  } else if constexpr (std::is_same_v<T, Table>) {
    // Cells are moved, not copied: a large CSV would otherwise be held twice.
    Json rows = Json::array();
    rows.get_ref<Json::array_t&>().reserve(result->size());
    for (auto& row : *result) {
      Json cells = Json::array();
      cells.get_ref<Json::array_t&>().reserve(row.size());
      for (auto& cell : row) cells.get_ref<Json::array_t&>().emplace_back(std::move(cell));
      rows.get_ref<Json::array_t&>().push_back(std::move(cells));
      std::vector<std::string>().swap(row);
    }
    return rows;
  } else {
    return Json(std::move(*result));
  }
}

// The playback's step reports as events to the calling window; none without a
// window.
StepReporter step_events(const CommandContext& context) {
  if (!context.window) return {};
  return [window = context.window](std::size_t index, std::size_t count) {
    (void)window->emit("playback-step", Json{{"index", index}, {"count", count}});
  };
}

// The playback's notes (a click played at its recorded position) as events to the calling
// window: {"index": i, "text": t}, i as in "playback-step".
NoteReporter note_events(const CommandContext& context) {
  if (!context.window) return {};
  return [window = context.window](std::size_t index, const std::string& text) {
    (void)window->emit("playback-note", Json{{"index", index}, {"text", text}});
  };
}

// Tells the shell that a playback runs, for as long as its command has not
// answered.
class PlaybackActivity {
 public:
  explicit PlaybackActivity(const CommandContext& context) : notify_(context.playback_activity) {
    if (notify_) notify_(true);
  }
  ~PlaybackActivity() {
    if (notify_) notify_(false);
  }
  PlaybackActivity(const PlaybackActivity&) = delete;
  PlaybackActivity& operator=(const PlaybackActivity&) = delete;

 private:
  const std::function<void(bool)>& notify_;
};

using Handler = std::function<Result<Json>(const Arguments&, const CommandContext&)>;
// Appends the answer's JSON text itself, for answers too large to hold as a value too.
using Writer = std::function<Result<void>(const Arguments&, const CommandContext&, std::string& out)>;

struct Command {
  std::string_view name;
  RunOn run_on;
  Handler handler;
  Writer writer = {};
};

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      // Both wait for processes (two interpreter starts; a recorder's end), so they run
      // on a worker: the window never waits for them.
      {"get_python_info", RunOn::task,
       [](const Arguments&, const CommandContext&) -> Result<Json> { return get_python_info(); }},
      {"start_recording", RunOn::task,
       [](const Arguments&, const CommandContext& c) -> Result<Json> { return Json(start_recording(c)); }},
      // A task: Stop waits for the recorder to write what it still holds, and its answer
      // must reach the page after those last actions, not before and not from a frozen window.
      {"stop_recording", RunOn::task,
       [](const Arguments&, const CommandContext&) -> Result<Json> { return Json(stop_recording()); }},
      // While a playback runs, the calling window receives "playback-step" as
      // each top-level step starts, with the payload {"index": i, "count": n}:
      // i counts from 0 in the played document's action list, n is that list's
      // length. Steps arrive in order, each at most once; a step that ends the
      // run early leaves the rest unsent.
      {"play_script", RunOn::task,
       [](const Arguments& a, const CommandContext& c) {
         auto script = a.script("script");
         PlaybackActivity activity(c);
         return to_json_result(play_script(script, step_events(c), note_events(c)));
       }},
      {"play_actions", RunOn::task,
       [](const Arguments& a, const CommandContext& c) {
         auto actions = a.actions("actions");
         PlaybackActivity activity(c);
         return to_json_result(play_actions(actions, step_events(c), note_events(c)));
       }},
      // No arguments. Ends every playback under way, with whatever its program
      // started, and answers how many there were (0 when none). It returns once
      // they are gone, at most a short grace plus the kill; each stopped play_*
      // call answers "Playback stopped". Direct, so that a stop never waits
      // behind busy workers.
      {"stop_playback", RunOn::direct,
       [](const Arguments&, const CommandContext&) -> Result<Json> { return Json(stop_playback()); }},
      {"save_script", RunOn::task,
       [](const Arguments& a, const CommandContext&) {
         auto script = a.script("script");
         return to_json_result(save_script(script, a.optional_string("path")));
       }},
      {"load_script", RunOn::task,
       [](const Arguments& a, const CommandContext&) {
         return to_json_result(load_script(a.required_string("path")));
       }},
      {"export_python", RunOn::task,
       [](const Arguments& a, const CommandContext&) {
         auto script = a.script("script");
         return to_json_result(export_python(script, a.required_string("path")));
       }},
      {"generate_python_code", RunOn::direct,
       [](const Arguments& a, const CommandContext&) -> Result<Json> {
         return Json(generate_python_code(a.script("script")));
       }},
      // Compiles the code without running it: null, or the first error's line and reason.
      {"check_python_syntax", RunOn::task,
       [](const Arguments& a, const CommandContext&) { return check_python_syntax(a.required_string("code")); }},
      {"load_csv_data", RunOn::task,
       [](const Arguments& a, const CommandContext&) {
         return to_json_result(load_csv_data(a.required_string("path"), csv_options(a)));
       },
       [](const Arguments& a, const CommandContext&, std::string& out) {
         return write_csv_data_json(out, a.required_string("path"), csv_options(a));
       }},
      {"load_json_data", RunOn::task,
       [](const Arguments& a, const CommandContext&) {
         return to_json_result(load_json_data(a.required_string("path")));
       }},
      {"detect_csv_columns", RunOn::task,
       [](const Arguments& a, const CommandContext&) {
         return to_json_result(detect_csv_columns(a.required_string("path"), csv_options(a)));
       }},
      {"execute_until_step", RunOn::task,
       [](const Arguments& a, const CommandContext&) {
         auto actions = a.actions("actions");
         auto step = a.unsigned_integer("stepIndex");
         auto var_name = a.required_string("varName");
         return to_json_result(execute_until_step(actions, step, var_name));
       },
       [](const Arguments& a, const CommandContext&, std::string& out) {
         auto actions = a.actions("actions");
         auto step = a.unsigned_integer("stepIndex");
         auto var_name = a.required_string("varName");
         return write_until_step_json(out, actions, step, var_name);
       }},
      // No arguments. Ends every preview under way, with whatever its program started;
      // each stopped execute_until_step answers "Preview stopped". Answers how many
      // there were. Direct, like stop_playback, so that it never waits behind workers.
      {"stop_preview", RunOn::direct,
       [](const Arguments&, const CommandContext&) -> Result<Json> { return Json(stop_previews()); }},
      {"select_file", RunOn::task,
       [](const Arguments& a, const CommandContext&) {
         auto filter_name = a.optional_string("filterName");
         auto extensions = a.optional_string("extensions");
         return to_json_result(select_file(filter_name, extensions));
       }},
      {"select_folder", RunOn::task,
       [](const Arguments&, const CommandContext&) { return to_json_result(select_folder()); }},
      {"save_file_dialog", RunOn::task,
       [](const Arguments& a, const CommandContext&) {
         auto default_name = a.optional_string("defaultName");
         auto filter_name = a.optional_string("filterName");
         auto extensions = a.optional_string("extensions");
         return to_json_result(save_file_dialog(default_name, filter_name, extensions));
       }},
      // The recovery files: each window writes its own after changes while the document is
      // unsaved; at start a window reads the files of windows that are gone. With "order" the
      // document's actions are the named parts (see RecoveryParts), "parts" holding those the
      // backend has not been sent yet.
      {"write_recovery_file", RunOn::task,
       [](const Arguments& a, const CommandContext&) -> Result<Json> {
         auto script = a.script("script");
         auto path = a.optional_string("path");
         auto order = a.optional_part_ids("order");
         if (!order) return write_recovery_file(script, path);
         if (auto staged = recovery_parts().stage(a.optional_parts("parts")); !staged) return staged.take_error();
         return recovery_parts().write(std::move(script), *order, path);
       }},
      {"stage_recovery_parts", RunOn::task,
       [](const Arguments& a, const CommandContext&) -> Result<Json> {
         if (auto staged = recovery_parts().stage(a.optional_parts("parts")); !staged) return staged.take_error();
         return Json(nullptr);
       }},
      // "id" (optional) names a file an earlier answer gave; without it, the newest file of a
      // window that is gone.
      {"read_recovery_file", RunOn::task,
       [](const Arguments& a, const CommandContext&) { return read_recovery_file(a.optional_string("id")); }},
      // Without "id", this window's own file (and the parts kept for it); with it, a file of a
      // window that is gone.
      {"remove_recovery_file", RunOn::task,
       [](const Arguments& a, const CommandContext&) {
         auto id = a.optional_string("id");
         if (!id) recovery_parts().clear();
         return remove_recovery_file(id);
       }},
      // Copies of files whose in-place save a kill cut short: listed, put back, or dropped.
      {"list_interrupted_saves", RunOn::task,
       [](const Arguments&, const CommandContext&) { return list_interrupted_saves(); }},
      {"restore_interrupted_save", RunOn::task,
       [](const Arguments& a, const CommandContext&) { return restore_interrupted_save(a.required_string("id")); }},
      {"discard_interrupted_save", RunOn::task,
       [](const Arguments& a, const CommandContext&) { return discard_interrupted_save(a.required_string("id")); }},
      {"pick_position", RunOn::task,
       [](const Arguments&, const CommandContext& c) -> Result<Json> {
         if (!c.window) return error("No window to pick a position from");
         auto picked = pick_point(*c.window);
         if (!picked) return picked.take_error();
         // [x, y], and the picture of the target third when one was taken.
         Json answer = Json::array({picked->point.first, picked->point.second});
         if (!picked->target.is_null()) answer.push_back(picked->target);
         return answer;
       }},
      {"capture_target", RunOn::task,
       [](const Arguments& a, const CommandContext& c) -> Result<Json> {
         if (!c.window) return error("No window to capture from");
         return capture_target(*c.window, a.required_int32("x"), a.required_int32("y"));
       }},
  };
  return table;
}

const Command* find_command(std::string_view name) {
  for (const auto& command : commands())
    if (command.name == name) return &command;
  return nullptr;
}

}  // namespace

std::optional<RunOn> command_run_on(std::string_view name) {
  const Command* command = find_command(name);
  if (!command) return std::nullopt;
  return command->run_on;
}

const std::vector<std::string_view>& command_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const auto& command : commands()) out.push_back(command.name);
    return out;
  }();
  return names;
}

namespace {

// Runs `run` on the named command with its arguments; every failure becomes an error text.
template <class T, class Run>
Result<T> guarded(std::string_view name, const Json& args, Run run) noexcept {
  try {
    const Command* command = find_command(name);
    if (!command) return error("command " + std::string(name) + " not found");
    Arguments arguments(name, args);
    return run(*command, arguments);
  } catch (const ArgumentFailure& failure) {
    return error(failure.message);
  } catch (const std::exception& e) {
    return error(std::string("Internal error: ") + e.what());
  } catch (...) {
    return error("Internal error");
  }
}

}  // namespace

Result<Json> dispatch_command(std::string_view name, const Json& args, const CommandContext& context) noexcept {
  return guarded<Json>(name, args, [&](const Command& command, const Arguments& arguments) {
    return command.handler(arguments, context);
  });
}

bool command_writes_text(std::string_view name) {
  const Command* command = find_command(name);
  return command && command->writer;
}

Result<void> write_command_answer(std::string_view name, const Json& args, const CommandContext& context,
                                  std::string& out) noexcept {
  std::size_t start = out.size();
  auto written = guarded<void>(name, args, [&](const Command& command, const Arguments& arguments) -> Result<void> {
    if (command.writer) return command.writer(arguments, context, out);
    auto answer = command.handler(arguments, context);
    if (!answer) return answer.take_error();
    write_json(out, *answer, -1, 0);
    return {};
  });
  // A failure may come after part of the answer was written.
  if (!written) out.resize(start);
  return written;
}

}  // namespace velunda
