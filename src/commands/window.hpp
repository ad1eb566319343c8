#pragma once
// What a command may ask of the window that called it. The shell implements this
// over the real window, velunda-cmd by printing to standard error, tests with a fake.
#include <functional>
#include <memory>
#include <string>

#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

class Window {
 public:
  virtual ~Window() = default;
  // Fire and forget from the caller's view; an error means the event was not delivered.
  virtual Result<void> emit(const std::string& event, const Json& payload) = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> restore() = 0;
  virtual Result<void> focus() = 0;
};

// What the shell hands to every command call.
struct CommandContext {
  std::shared_ptr<Window> window;  // the calling window; null when there is none
  // Runs work detached from the command that started it (a recording run), on the
  // shell's executor. When empty, a plain detached thread is used.
  std::function<void(std::function<void()>)> spawn;
  // Told true as a playback command starts and false once it has answered, on
  // the thread that runs it (the shell holds its global stop key meanwhile).
  // May be empty.
  std::function<void(bool running)> playback_activity;
};

}  // namespace velunda
