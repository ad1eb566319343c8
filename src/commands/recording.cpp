// Recording: the recorder script runs as a `py` process whose standard output carries
// one action per line; each line that reads as an action goes to the calling window as
// "action-recorded". Diagnostic lines go to the backend's own standard output.
#include "commands/recording.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "commands/pipe_reading.hpp"
#include "commands/python_runner.hpp"
#include "commands/unique_fd.hpp"
#include "models/json_reader.hpp"
#include "models/json_writer.hpp"
#include "models/text.hpp"

namespace velunda {
namespace {

void write_diagnostic(const std::string& line) {
  static std::mutex mutex;  // the stdout and stderr readers of a run write at the same time
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string quoted_path(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Anything at the path counts, as the launcher reports what it cannot run.
bool something_at(const std::filesystem::path& path) {
  struct stat metadata;
  return ::stat(path.c_str(), &metadata) == 0;
}

std::string diagnostic_rendering(const Action& action) {
  return "Action { type: " + json_text(Json(action.action_type)) + ", fields: " + json_text(action.fields) + " }";
}

UniqueFd duplicate(int fd) { return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

// The line a recorder writes once its input capture is live, before any action.
bool is_listening_line(std::string_view line) {
  auto value = parse_json_text(line);
  return value && value->is_object() && value->size() == 1 && value->contains("listening") &&
         (*value)["listening"] == Json(true);
}

// One recorder run: from locating the script to the end of its standard output. The
// run owns the process until it is ended, so that Stop can take its input capture away.
class RecordingRun {
 public:
  explicit RecordingRun(std::shared_ptr<Window> window) : window_(std::move(window)) {}
  RecordingRun(const RecordingRun&) = delete;
  RecordingRun& operator=(const RecordingRun&) = delete;
  ~RecordingRun() { end(); }

  // The run's task: streams the recorder's output until it closes or the run is ended.
  void stream() {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return;
      began_ = true;
    }
    // Marked done however the stream ends, an exception included, so Stop never waits
    // for a stream that has gone.
    struct MarkStreamed {
      RecordingRun& run;
      ~MarkStreamed() {
        std::lock_guard lock(run.mutex_);
        run.streamed_ = true;
        run.changed_.notify_all();
      }
    } mark_streamed{*this};
    stream_output();
  }

  // Waits until the recorder captures input, its run has ended, or `limit` has passed.
  // Input made before the recorder listens is not seen by it, so Record answers only
  // then, and the page shows that it is still starting until it does.
  void wait_until_listening(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return listening_ || streamed_ || ended_; });
  }

  // Stop: the recorder is asked to end (SIGTERM), writes what it still holds (the text
  // typed just before Stop) and exits; its last lines are delivered before the run
  // ends. A recorder that does not end in time is killed and its output dropped.
  void finish() {
    std::unique_ptr<PythonProcess> process;
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
      process = std::move(process_);
    }
    if (process) process->terminate();  // SIGTERM, then SIGKILL after its grace period
    {
      std::unique_lock lock(mutex_);
      // The output ends with the process unless something it started still holds it.
      if (began_) changed_.wait_for(lock, std::chrono::seconds(1), [this] { return streamed_; });
    }
    end();
  }

  // Ends the run: wakes its readers, ends and reaps the recorder, waits for the readers.
  // Afterwards no event of this run reaches the window. Safe to call more than once.
  void end() {
    std::unique_ptr<PythonProcess> process;
    std::thread stderr_reader;
    {
      std::unique_lock lock(mutex_);
      ended_ = true;
      stop_.raise();
      process = std::move(process_);
      stderr_reader = std::move(stderr_reader_);
      changed_.notify_all();
    }
    if (process) process->terminate();
    {
      std::unique_lock lock(mutex_);
      // The window delivers events without waiting for its own thread, so the stream
      // ends within one emit; the bound keeps the window thread responsive all the same.
      if (began_) changed_.wait_for(lock, std::chrono::seconds(5), [this] { return streamed_; });
    }
    if (stderr_reader.joinable()) stderr_reader.join();
    // `process` goes here, closing the pipes; the readers used duplicates of their own.
  }

 private:
  std::shared_ptr<Window> window_;
  Waker stop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  bool finishing_ = false;
  bool began_ = false;
  bool listening_ = false;
  bool streamed_ = false;
  std::unique_ptr<PythonProcess> process_;
  std::thread stderr_reader_;

  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

  void mark_listening() {
    std::lock_guard lock(mutex_);
    listening_ = true;
    changed_.notify_all();
  }

  void emit(const std::string& event, const Json& payload) {
    if (!window_ || ended()) return;
    (void)window_->emit(event, payload);  // fire and forget: a window that is gone is no error
  }

  void fail(const std::string& message) {
    write_diagnostic(message);
    emit("recording-error", Json(message));
  }

  void stream_output() {
    std::error_code code;
    auto folder = std::filesystem::current_path(code);
    if (code) return;
    auto script = find_recorder_script(executable_folder(), folder);
    const std::string quoted = quoted_path(script.string());
    write_diagnostic("Starting recorder with script: " + quoted);
    if (!something_at(script)) return fail("Recorder script not found at: " + quoted);

    auto started = start_python({script.string()});
    if (!started) return fail("Failed to start Python: " + started.error());
    write_diagnostic("Python recorder process started");

    UniqueFd output = duplicate((*started)->stdout_fd());
    UniqueFd errors = duplicate((*started)->stderr_fd());
    {
      std::lock_guard lock(mutex_);
      if (ended_ || finishing_) {
        (*started)->terminate();
        return;
      }
      process_ = std::move(*started);
      stderr_reader_ = std::thread([this, errors = std::move(errors)] {
        read_lines(errors.get(), stop_, OnStop::drain, [](std::string_view line) {
          if (is_valid_utf8(line)) write_diagnostic("Recorder stderr: " + std::string(line));
        });
      });
    }
    read_lines(output.get(), stop_, OnStop::drop, [this](std::string_view line) { handle_output_line(line); });
    write_diagnostic("Recorder process ended");
  }

  void handle_output_line(std::string_view line) {
    if (!is_valid_utf8(line)) return;
    write_diagnostic("Recorder output: " + std::string(line));
    if (is_listening_line(line)) {
      write_diagnostic("Recorder listening");
      return mark_listening();
    }
    auto action = action_from_text(line);
    if (!action) {
      write_diagnostic("Failed to parse action JSON: " + action.error() + " - Line: " + std::string(line));
      return;
    }
    // A recorder that reports actions is capturing, whether it says so or not.
    mark_listening();
    write_diagnostic("Emitting action: " + diagnostic_rendering(*action));
    // The payload is the action's own compact text, "type" first, read back as a value.
    auto payload = parse_json_text(action_to_compact_text(*action));
    if (payload) emit("action-recorded", *payload);
  }
};

// The run that the last start_recording began. This is the backend's one piece of
// recording state: without it Stop could not reach a recorder that is still streaming,
// and every Record/Stop would leave a capturing process and a busy worker behind.
// start_recording and stop_recording run on workers, so the slot is guarded by a
// mutex; runs are ended outside it, as ending one takes a while.
struct CurrentRun {
  std::mutex mutex;
  std::shared_ptr<RecordingRun> run;

  std::shared_ptr<RecordingRun> replace(std::shared_ptr<RecordingRun> next) {
    std::lock_guard lock(mutex);
    return std::exchange(run, std::move(next));
  }

  // At exit no recorder may outlive the application.
  ~CurrentRun() {
    if (auto last = replace(nullptr)) last->end();
  }
};

CurrentRun& current_run() {
  static CurrentRun current;
  return current;
}

}  // namespace

std::string start_recording(const CommandContext& context, std::chrono::milliseconds listening_limit) {
  auto run = std::make_shared<RecordingRun>(context.window);
  if (auto previous = current_run().replace(run)) previous->end();
  std::function<void()> work = [run] { run->stream(); };
  if (context.spawn)
    context.spawn(std::move(work));
  else
    std::thread(std::move(work)).detach();
  run->wait_until_listening(listening_limit);
  return "Recording started";
}

std::filesystem::path find_recorder_script(const std::optional<std::filesystem::path>& exe_folder,
                                           const std::filesystem::path& current_folder) {
  std::filesystem::path relative = std::filesystem::path("python") / "recorder.py";
  if (exe_folder) {
    for (const auto& candidate : {*exe_folder / ".." / relative, *exe_folder / ".." / "share" / "velunda" / relative})
      if (something_at(candidate)) return candidate;
  }
  return current_folder / ".." / relative;
}

std::string stop_recording() {
  if (auto run = current_run().replace(nullptr)) run->finish();
  return "Recording stopped";
}

}  // namespace velunda
