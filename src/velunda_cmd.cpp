// velunda-cmd NAME ['JSON-ARGS']: one command through the command table, without a window.
// The answer goes to standard output (exit 0) or the error text to standard error (exit 1).
// Events and window requests that the command makes are printed on standard error.
// `velunda-cmd start_recording` keeps recording, printing each event as it comes, until
// SIGINT or the end of its standard input; then it stops the recording and exits.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/recording.hpp"
#include "models/json_reader.hpp"
#include "models/json_writer.hpp"

namespace {

using namespace velunda;

std::mutex stderr_mutex;

void print_line(const std::string& line) {
  std::lock_guard lock(stderr_mutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

class ConsoleWindow : public Window {
 public:
  Result<void> emit(const std::string& event, const Json& payload) override {
    print_line("event " + event + " " + json_text(payload));
    return {};
  }
  Result<void> minimize() override { return request("minimize"); }
  Result<void> restore() override { return request("restore"); }
  Result<void> focus() override { return request("focus"); }

 private:
  Result<void> request(const char* what) {
    print_line(std::string("window ") + what);
    return {};
  }
};

int interrupt_pipe[2] = {-1, -1};

void on_interrupt_cb(int) {
  const char byte = 1;
  int saved = errno;
  (void)!write(interrupt_pipe[1], &byte, 1);
  errno = saved;
}

// From here on SIGINT is noted rather than ending the tool, so that the recording can
// still be stopped. A handler, not a blocked signal: a blocked signal mask would be
// inherited by the recorder, and the handler goes back to the default in a new program.
bool catch_interrupt() {
  if (pipe2(interrupt_pipe, O_CLOEXEC) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_interrupt_cb;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGINT, &action, nullptr) == 0;
}

// Blocks until SIGINT arrives or standard input reaches its end (or fails).
void wait_for_interrupt_or_end_of_input() {
  for (;;) {
    pollfd fds[2] = {{interrupt_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    if (fds[1].revents != 0) {
      char buffer[4096];
      ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
    }
  }
}

void print_answer(const Json& answer) {
  std::string out = json_text(answer);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: velunda-cmd NAME ['JSON-ARGS']\ncommands:");
    for (auto name : command_names()) std::fprintf(stderr, " %.*s", static_cast<int>(name.size()), name.data());
    std::fprintf(stderr, "\n");
    return 2;
  }
  Json args = Json::object();
  if (argc == 3) {
    auto parsed = parse_json_text(argv[2]);
    if (!parsed) {
      std::fprintf(stderr, "invalid JSON-ARGS: %s\n", parsed.error().c_str());
      return 2;
    }
    args = std::move(*parsed);
  }

  std::vector<std::thread> spawned;
  std::mutex spawned_mutex;
  CommandContext context;
  context.window = std::make_shared<ConsoleWindow>();
  context.spawn = [&](std::function<void()> work) {
    std::lock_guard lock(spawned_mutex);
    spawned.emplace_back(std::move(work));
  };

  // Large answers (tables) are written as they are read, never held as a value.
  if (command_writes_text(argv[1])) {
    std::string out;
    if (auto written = write_command_answer(argv[1], args, context, out); !written) {
      print_line(written.error());
      return 1;
    }
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
  }

  const bool recording = std::string_view(argv[1]) == "start_recording";
  if (recording && !catch_interrupt()) {
    print_line("cannot catch SIGINT");
    return 1;
  }
  auto result = dispatch_command(argv[1], args, context);
  if (recording && result) {
    print_answer(*result);
    wait_for_interrupt_or_end_of_input();
    result = Json(stop_recording());
  }
  // Work handed off by the command (a recording run) finishes before the tool exits.
  for (;;) {
    std::thread next;
    {
      std::lock_guard lock(spawned_mutex);
      if (spawned.empty()) break;
      next = std::move(spawned.back());
      spawned.pop_back();
    }
    next.join();
  }
  if (!result) {
    print_line(result.error());
    return 1;
  }
  print_answer(*result);
  return 0;
}
