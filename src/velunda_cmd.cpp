// velunda-cmd NAME ['JSON-ARGS']: one command through the command table, without a window.
// The answer goes to standard output (exit 0) or the error text to standard error (exit 1).
// Events and window requests that the command makes are printed on standard error.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/command_table.hpp"
#include "models/json_io.hpp"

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

  auto result = dispatch_command(argv[1], args, context);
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
  std::string out = json_text(*result);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
