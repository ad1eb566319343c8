#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

// Told the index of each top-level step as it starts (0 for the first), and the
// number of top-level steps. Called on the thread that runs the playback.
using StepReporter = std::function<void(std::size_t index, std::size_t count)>;
// Told a note of the step at `index` (a click whose target was not found, played at its
// recorded position). Called on the thread that runs the playback.
using NoteReporter = std::function<void(std::size_t index, const std::string& text)>;

// Runs the script's program with the Python launcher and waits for it to end.
// The program runs in a process group of its own that stop_playback ends; a
// stopped run answers "Playback stopped".
Result<std::string> play_script(const AutomationScript& script, const StepReporter& on_step = {},
                                const NoteReporter& on_note = {});
// The same for a bare action list, wrapped in a "Quick Playback" document.
Result<std::string> play_actions(const std::vector<Action>& actions, const StepReporter& on_step = {},
                                 const NoteReporter& on_note = {});

// Ends every playback under way: SIGTERM to each one's process group, SIGKILL
// to what is left after a short grace. Returns once they have all answered
// (their temporary files removed), with how many there were.
std::size_t stop_playback();

// Python's error text of a failed playback, headed by the step it failed in (the
// top-level step that started last, when one did): "Step 3 (Key Press): <Python's
// last error line>", a blank line, then the whole text.
std::string name_failed_step(const std::string& error_text, std::optional<std::size_t> step,
                             const std::vector<Action>& actions);

// The document play_actions runs: the actions, unchanged, with the current UTC time
// in both timestamps.
AutomationScript quick_playback_script(const std::vector<Action>& actions);

// The current time as RFC 3339 text with the offset +00:00 and 0, 3, 6 or 9 fraction
// digits, as many as the clock value needs.
std::string rfc3339_utc(std::int64_t nanoseconds_since_epoch);

}  // namespace velunda
