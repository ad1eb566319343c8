// pick_position: the window steps aside while a small Python script waits for one left
// click anywhere on the screen, then comes back with the clicked point.
#include "commands/position_picker.hpp"

#include <chrono>
#include <functional>
#include <thread>

#include "commands/python_runner.hpp"
#include "models/json_reader.hpp"
#include "models/text.hpp"
#include "models/values.hpp"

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
    "    print(f\"{x},{y}\", flush=True)\n"
    "    # The picture around the point, and the window's title, for clicks that find their\n"
    "    # target where it is when they play; a point without them plays as before.\n"
    "    try:\n"
    "        import json\n"
    "        from pevrin_windows import capture_target\n"
    "        print(json.dumps(capture_target(x, y)))\n"
    "    except Exception:\n"
    "        pass\n";

const std::string_view capture_script =
    "\n"
    "import json\n"
    "import sys\n"
    "\n"
    "from pevrin_windows import capture_target\n"
    "\n"
    "print(json.dumps(capture_target(int(sys.argv[1]), int(sys.argv[2]))))\n";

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

Json parse_picker_target(std::string_view output) {
  auto value = parse_json_text(trim_white_space(output));
  if (!value || !value->is_object()) return Json();
  auto image = value->find("image");
  auto title = value->find("window");
  if (image == value->end() || !image->is_string() || image->get_ref<const std::string&>().empty() ||
      !is_base64_text(image->get_ref<const std::string&>()))
    return Json();
  Json target = Json::object();
  target["image"] = *image;
  if (title != value->end() && title->is_string()) target["window"] = *title;
  return target;
}

namespace {

// Steps 3 to 6 of a pick: everything that happens while the window is out of the way.
Result<PickedPoint> run_picker() {
  auto path = write_temp_script("pick_position.py", picker_script);
  if (!path) return error("Failed to write script: " + path.error());
  auto output = run_python({path->string()});
  if (!output) return error("Failed to execute Python: " + output.error());
  if (output->exit_code != 0) return error("Python execution failed: " + failure_text(*output));
  std::string text = decode_utf8_lossy(output->stdout_bytes);
  // The point comes first, on a line of its own; the picture, when it could be taken, after it.
  std::string_view rest = trim_white_space(text);
  auto line_end = rest.find('\n');
  auto point = parse_picker_output(rest.substr(0, line_end));
  if (!point) return point.take_error();
  return PickedPoint{*point, line_end == std::string_view::npos ? Json() : parse_picker_target(rest.substr(line_end))};
}

// Runs `work` with the window out of the way, then brings it back and focuses it.
template <typename T>
Result<T> with_window_away(Window& window, const std::function<Result<T>()>& work) {
  if (auto minimized = window.minimize(); !minimized) return minimized.take_error();
  // Gives the window manager time to take the window off the screen before the click.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto done = work();
  auto restored = window.restore();
  (void)window.focus();
  if (!done) return done;
  if (!restored) return restored.take_error();
  return done;
}

}  // namespace

Result<PickedPoint> pick_point(Window& window) { return with_window_away<PickedPoint>(window, run_picker); }

Result<std::pair<std::int32_t, std::int32_t>> pick_position(Window& window) {
  auto picked = pick_point(window);
  if (!picked) return picked.take_error();
  return picked->point;
}

Result<Json> capture_target(Window& window, std::int32_t x, std::int32_t y) {
  return with_window_away<Json>(window, [x, y]() -> Result<Json> {
    auto path = write_temp_script("capture_target.py", capture_script);
    if (!path) return error("Failed to write script: " + path.error());
    auto output = run_python({path->string(), std::to_string(x), std::to_string(y)});
    if (!output) return error("Failed to execute Python: " + output.error());
    if (output->exit_code != 0) return error("Python execution failed: " + failure_text(*output));
    Json target = parse_picker_target(decode_utf8_lossy(output->stdout_bytes));
    if (target.is_null()) return error("Invalid output from target capture");
    return target;
  });
}

}  // namespace velunda
