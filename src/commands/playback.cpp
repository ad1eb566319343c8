#include "commands/playback.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

#include "commands/file_io.hpp"
#include "commands/python_runner.hpp"
#include "models/catalog.hpp"
#include "models/codegen.hpp"
#include "models/text.hpp"
#include "models/values.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;

std::int64_t now_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// What playback keeps of each output stream: the end of a long traceback and more.
constexpr std::size_t playback_output_tail = 64 * 1024;

RunningRuns& running_playbacks() {
  static RunningRuns runs;
  return runs;
}

// Reads the program's step reports: one decimal index per line.
std::optional<std::size_t> step_index(std::string_view line, std::size_t count) {
  std::size_t index = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), index);
  if (ec != std::errc() || end != line.data() + line.size() || line.empty() || index >= count) return std::nullopt;
  return index;
}

Result<std::string> run_program(const AutomationScript& script, const StepReporter& on_step,
                                const NoteReporter& on_note) {
  if (auto checked = check_action_values(script.actions); !checked) return error("Playback failed: " + checked.error());
  RunningRuns::Entry entry(running_playbacks());
  RunControl* control = &entry.control();

  std::string program = generate_playback_program(script);
  std::int64_t millis = now_nanoseconds() / 1'000'000;
  auto folder = private_temp_folder();
  if (!folder) return error("Failed to write script: " + folder.error());
  if (control->stopped()) return error("Playback stopped");
  auto file = RunFile::create(*folder, "automation_" + std::to_string(millis), program);
  if (!file) return error("Failed to write script: " + file.error());

  // The step that started last is the one a failure happened in, so the program
  // always reports its steps, whether or not someone follows them.
  std::optional<std::size_t> last_step;
  RunOptions options;
  options.control = control;
  // The output is read only for the error text, whose end says what went wrong.
  options.tail_bytes = playback_output_tail;
  options.report_fd_variable = step_report_fd_variable;
  options.on_report = [&on_step, &on_note, &last_step, count = script.actions.size()](std::string_view line) {
    if (line.starts_with("note ")) {
      if (on_note && last_step && is_valid_utf8(line)) on_note(*last_step, std::string(line.substr(5)));
      return;
    }
    auto index = step_index(line, count);
    if (!index) return;
    last_step = index;
    if (on_step) on_step(*index, count);
  };
  auto output = run_python({file->path().string()}, options);
  // A launch failure leaves the file for inspection; a started run always
  // removes it.
  if (!output) {
    file->keep();
    return error("Failed to execute script: " + output.error());
  }

  if (control->stopped()) return error("Playback stopped");
  if (output->exit_code != 0)
    return error("Playback failed: " + name_failed_step(failure_text(*output), last_step, script.actions));
  return std::string("Playback completed successfully");
}

// The operation's name in the catalog ("Key Press"), or the id when the catalog has none.
std::string operation_name(const std::string& type) {
  const OperationInfo* operation = find_operation(type);
  return operation ? operation->name : type;
}

// The last non-blank line of a text: Python's own summary of the error.
std::string_view last_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  auto start = text.rfind('\n');
  return start == std::string_view::npos ? text : text.substr(start + 1);
}

}  // namespace

std::string name_failed_step(const std::string& error_text, std::optional<std::size_t> step,
                             const std::vector<Action>& actions) {
  if (!step || *step >= actions.size()) return error_text;
  std::string prefix = "Step " + std::to_string(*step + 1) + " (" + operation_name(actions[*step].action_type) + "): ";
  // A step that ends the program with its own message names itself already.
  if (last_line(error_text).starts_with(prefix)) return std::string(last_line(error_text)) + "\n\n" + error_text;
  return "Step " + std::to_string(*step + 1) + " (" + operation_name(actions[*step].action_type) +
         "): " + std::string(last_line(error_text)) + "\n\n" + error_text;
}

std::string rfc3339_utc(std::int64_t nanoseconds_since_epoch) {
  std::int64_t seconds = nanoseconds_since_epoch / 1'000'000'000;
  std::int64_t fraction = nanoseconds_since_epoch % 1'000'000'000;
  if (fraction < 0) {
    fraction += 1'000'000'000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string out(text, n);
  if (fraction != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(fraction));
    std::size_t keep = fraction % 1'000'000 == 0 ? 3 : fraction % 1'000 == 0 ? 6 : 9;
    out += '.';
    out.append(digits, keep);
  }
  return out + "+00:00";
}

AutomationScript quick_playback_script(const std::vector<Action>& actions) {
  AutomationScript script;
  script.name = "Quick Playback";
  script.description = "Temporary script for immediate playback";
  script.actions = actions;
  script.created_at = rfc3339_utc(now_nanoseconds());
  script.modified_at = rfc3339_utc(now_nanoseconds());
  script.version = "1.0.0";
  return script;
}

Result<std::string> play_script(const AutomationScript& script, const StepReporter& on_step,
                                const NoteReporter& on_note) {
  return run_program(script, on_step, on_note);
}

Result<std::string> play_actions(const std::vector<Action>& actions, const StepReporter& on_step,
                                 const NoteReporter& on_note) {
  return run_program(quick_playback_script(actions), on_step, on_note);
}

std::size_t stop_playback() { return running_playbacks().stop_all(); }

}  // namespace velunda
