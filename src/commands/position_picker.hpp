#pragma once
#include <cstdint>
#include <string_view>
#include <utility>

#include "commands/window.hpp"
#include "models/result.hpp"

namespace velunda {

// Minimises the window, runs the picker script (a left click anywhere on the screen),
// restores and focuses the window, and answers the clicked point.
Result<std::pair<std::int32_t, std::int32_t>> pick_position(Window& window);

// The picker script, written to "pick_position.py" in the private temporary folder.
extern const std::string_view picker_script;

// Reads the picker's decoded standard output ("x,y" with white space around it).
Result<std::pair<std::int32_t, std::int32_t>> parse_picker_output(std::string_view output);

// A signed 32-bit decimal integer: an optional sign, then digits only.
Result<std::int32_t> parse_int32(std::string_view text);

}  // namespace velunda
