#pragma once
// The one way back to the UI thread: everything that touches GTK or the web view
// from a worker goes through here.
#include <functional>

#include "models/result.hpp"

namespace velunda {

// Queues `work` on the UI thread's main loop and returns at once, from any thread.
void post_to_ui(std::function<void()> work);

// Runs `work` on the UI thread and waits for its result. On the UI thread itself it
// simply runs it.
Result<void> run_on_ui_and_wait(std::function<Result<void>()> work);

}  // namespace velunda
