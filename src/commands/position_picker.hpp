#pragma once
#include <cstdint>
#include <string_view>
#include <utility>

#include "commands/window.hpp"
#include "models/json.hpp"
#include "models/result.hpp"

namespace velunda {

// A picked point, and the picture of its target ({"image": base64 PNG, "window": title})
// or null when the picker could not take one.
struct PickedPoint {
  std::pair<std::int32_t, std::int32_t> point;
  Json target;
};

// The same pick, with the picture of the target.
Result<PickedPoint> pick_point(Window& window);

// Takes the picture around x, y again, with the window out of the way meanwhile.
Result<Json> capture_target(Window& window, std::int32_t x, std::int32_t y);

// The picture the picker or the capture script wrote: an object with a non-empty base64
// "image" and a text "window" (kept only when it is text); null for anything else.
Json parse_picker_target(std::string_view output);

// The capture script, written to "capture_target.py" in the private temporary folder.
extern const std::string_view capture_script;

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
