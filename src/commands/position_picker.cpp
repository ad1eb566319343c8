// pick_position: the window steps aside while a small Python script waits for one left
// click anywhere on the screen, then comes back with the clicked point.
#include "commands/position_picker.hpp"

#include <chrono>
#include <thread>

#include "commands/python_runner.hpp"
#include "models/text.hpp"

namespace velunda {

// The picker takes the click from the screen, so it does not reach the program under the
// pointer, and shows a note meanwhile; Esc ends it with "cancelled".
const std::string_view picker_script =
    "\n"
    "from pevrin_windows import inputs\n"
    "\n"
    "# Wait for a left click anywhere; Esc cancels (timeout in seconds)\n"
    "try:\n"
    "    x, y = inputs.pick_position(timeout=30.0, note=\"Click anywhere to pick a position \\u2014 Esc cancels\")\n"
    "except inputs.PickCancelled:\n"
    "    print(\"cancelled\")\n"
    "else:\n"
    "    print(f\"{x},{y}\")\n";

Result<std::int32_t> parse_int32(std::string_view text) {
  if (text.empty()) return error("cannot parse integer from empty string");
  bool negative = false;
  std::string_view digits = text;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A lone sign has no digits; it counts as a bad digit, not as an empty text.
  if (digits.empty()) return error("invalid digit found in string");
  // Digits are taken left to right, so a bad digit after an overflowing run of digits
  // reports the overflow, as the accumulation meets it first.
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return error("invalid digit found in string");
    value = value * 10 + (c - '0');
    if (!negative && value > INT32_MAX) return error("number too large to fit in target type");
    if (negative && -value < INT32_MIN) return error("number too small to fit in target type");
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

Result<std::pair<std::int32_t, std::int32_t>> parse_picker_output(std::string_view output) {
  std::string_view rest = trim_white_space(output);
  if (rest == "cancelled") return error("Pick cancelled");
  auto comma = rest.find(',');
  if (comma == std::string_view::npos || rest.find(',', comma + 1) != std::string_view::npos)
    return error("Invalid output from position picker");
  auto x = parse_int32(rest.substr(0, comma));
  if (!x) return error("Failed to parse x coordinate: " + x.error());
  auto y = parse_int32(rest.substr(comma + 1));
  if (!y) return error("Failed to parse y coordinate: " + y.error());
  return std::pair{*x, *y};
}

namespace {

// Steps 3 to 6 of a pick: everything that happens while the window is out of the way.
Result<std::pair<std::int32_t, std::int32_t>> run_picker() {
  auto path = write_temp_script("pick_position.py", picker_script);
  if (!path) return error("Failed to write script: " + path.error());
  auto output = run_python({path->string()});
  if (!output) return error("Failed to execute Python: " + output.error());
  if (output->exit_code != 0) return error("Python execution failed: " + failure_text(*output));
  return parse_picker_output(decode_utf8_lossy(output->stdout_bytes));
}

}  // namespace

Result<std::pair<std::int32_t, std::int32_t>> pick_position(Window& window) {
  if (auto minimized = window.minimize(); !minimized) return minimized.take_error();
  // Gives the window manager time to take the window off the screen before the click.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto picked = run_picker();
  auto restored = window.restore();
  (void)window.focus();
  if (!picked) return picked;
  if (!restored) return restored.take_error();
  return picked;
}

}  // namespace velunda
