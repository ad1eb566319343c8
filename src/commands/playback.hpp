#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

// Runs the script's program with the Python launcher and waits for it to end.
Result<std::string> play_script(const AutomationScript& script);
// The same for a bare action list, wrapped in a "Quick Playback" document.
Result<std::string> play_actions(const std::vector<Action>& actions);

// The document play_actions runs: the actions, unchanged, with the current UTC time
// in both timestamps.
AutomationScript quick_playback_script(const std::vector<Action>& actions);

// The current time as RFC 3339 text with the offset +00:00 and 0, 3, 6 or 9 fraction
// digits, as many as the clock value needs.
std::string rfc3339_utc(std::int64_t nanoseconds_since_epoch);

// Creates "automation_<millis>.py" in `folder` holding `program`. When that name is
// taken (another playback in the same millisecond), "automation_<millis>_<n>.py" with
// the first free n: an existing file is never reused or truncated.
Result<std::filesystem::path> write_program_file(const std::filesystem::path& folder, std::int64_t millis,
                                                 std::string_view program);

}  // namespace velunda
