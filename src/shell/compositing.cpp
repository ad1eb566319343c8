/*
 * Picks between layered and direct painting by trying sources in a fixed order, where the first
 * match wins: the forced setting, the software GL variable, then the renderer's name. Both
 * settings and names are lowercased before comparing, so letter case does not matter.
 */
#include "shell/compositing.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace velunda {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char can hold for non-ASCII bytes.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Mesa's LIBGL_ALWAYS_SOFTWARE counts as set for any value but "0" and "false".
bool set_true(const char* value) {
  // An empty value counts as unset.
  if (value == nullptr || *value == '\0') return false;
  std::string text = lower(value);
  return text != "0" && text != "false";
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  static constexpr std::array<std::string_view, 6> names = {"llvmpipe", "softpipe",    "swrast",
                                                            "software", "swiftshader", "lavapipe"};
  std::string text = lower(renderer);
  // Substring search, since drivers add details: "llvmpipe (LLVM 15.0.6, 256 bits)" matches
  // "llvmpipe".
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return text.find(name) != std::string::npos; });
}

CompositingChoice choose_compositing(const char* setting, const char* always_software,
                                     const std::function<std::string()>& renderer) {
  std::string forced = setting != nullptr ? lower(setting) : std::string();
  if (forced == "on" || forced == "1") return {true, "forced on by VELUNDA_COMPOSITING"};
  if (forced == "off" || forced == "0") return {false, "forced off by VELUNDA_COMPOSITING"};
  // "auto", unset, or a value it does not know: chosen from the machine.
  if (set_true(always_software)) return {false, "LIBGL_ALWAYS_SOFTWARE is set"};
  std::string name = renderer();
  // Must precede the software check: an empty name matches none there and would be reported as
  // hardware.
  if (name.empty()) return {false, "no GL renderer"};
  if (is_software_renderer(name)) return {false, "software GL renderer " + name};
  return {true, "hardware GL renderer " + name};
}

}  // namespace velunda
