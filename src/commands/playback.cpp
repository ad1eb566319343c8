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

namespace velunda {
namespace {

namespace fs = std::filesystem;

std::int64_t now_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// How long a stopped program's processes have after SIGTERM before SIGKILL:
// enough for a program that handles it to let go of keys and files, short
// enough that a person who pressed Stop sees the stop at once.
constexpr auto stop_grace = std::chrono::milliseconds(500);
// After SIGKILL a run ends as soon as the kernel has taken its process away;
// this bound only keeps Stop from hanging on a process stuck in the kernel.
constexpr auto kill_wait = std::chrono::seconds(5);

// The playbacks under way, so that a stop from any thread reaches every one of
// them.
class RunningPlaybacks {
 public:
  std::shared_ptr<RunControl> add() {
    auto control = std::make_shared<RunControl>();
    std::lock_guard lock(mutex_);
    runs_.push_back(control);
    return control;
  }

  void remove(const std::shared_ptr<RunControl>& control) {
    {
      std::lock_guard lock(mutex_);
      std::erase(runs_, control);
    }
    changed_.notify_all();
  }

  std::size_t stop_all() {
    std::unique_lock lock(mutex_);
    auto stopping = runs_;
    for (const auto& control : stopping) control->terminate();
    auto gone = [&] {
      for (const auto& control : stopping)
        if (std::find(runs_.begin(), runs_.end(), control) != runs_.end()) return false;
      return true;
    };
    if (!changed_.wait_for(lock, stop_grace, gone)) {
      for (const auto& control : stopping) control->kill();
      changed_.wait_for(lock, kill_wait, gone);
    }
    return stopping.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<RunControl>> runs_;
};

RunningPlaybacks& running_playbacks() {
  static RunningPlaybacks runs;
  return runs;
}

// Reads the program's step reports: one decimal index per line.
std::optional<std::size_t> step_index(std::string_view line, std::size_t count) {
  std::size_t index = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), index);
  if (ec != std::errc() || end != line.data() + line.size() || line.empty() || index >= count) return std::nullopt;
  return index;
}

Result<std::string> run_program(const AutomationScript& script, const StepReporter& on_step) {
  auto control = running_playbacks().add();
  struct Unregister {
    std::shared_ptr<RunControl>& control;
    ~Unregister() { running_playbacks().remove(control); }
  } unregister{control};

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
  options.control = control.get();
  options.report_fd_variable = step_report_fd_variable;
  options.on_report = [&on_step, &last_step, count = script.actions.size()](std::string_view line) {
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
  for (const auto& operation : catalog().at("operations")) {
    auto id = operation.find("id");
    auto name = operation.find("name");
    if (id != operation.end() && *id == type && name != operation.end() && name->is_string())
      return name->get<std::string>();
  }
  return type;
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

Result<std::string> play_script(const AutomationScript& script, const StepReporter& on_step) {
  return run_program(script, on_step);
}

Result<std::string> play_actions(const std::vector<Action>& actions, const StepReporter& on_step) {
  return run_program(quick_playback_script(actions), on_step);
}

std::size_t stop_playback() { return running_playbacks().stop_all(); }

}  // namespace velunda
