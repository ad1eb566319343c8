#pragma once
// Whether the web view composites its page in layers (accelerated compositing) or paints it
// straight into the window. Compositing pays off with a GPU; through a software GL renderer
// (virtual machines, remote desktops, Xvfb) every frame that changes anything costs hundreds
// of milliseconds of CPU, several times what painting without it costs.
#include <functional>
#include <string>
#include <string_view>

namespace velunda {

// The environment variable that forces the choice: "on", "off", or "auto" (the default).
inline constexpr char compositing_variable[] = "VELUNDA_COMPOSITING";

struct CompositingChoice {
  bool composite = false;
  std::string reason;  // why, in a few words, for the log
};

// True for the names that software GL renderers give themselves (Mesa's llvmpipe, softpipe
// and swrast, and the like).
bool is_software_renderer(std::string_view renderer);

// `setting` is the value of VELUNDA_COMPOSITING (null when unset), `always_software` that of
// LIBGL_ALWAYS_SOFTWARE, and `renderer` names the machine's GL renderer ("" when there is
// none); it is asked only when the choice depends on it, as it costs a GL context.
CompositingChoice choose_compositing(const char* setting, const char* always_software,
                                     const std::function<std::string()>& renderer);

}  // namespace velunda
