#include <gtest/gtest.h>

#include <string>

#include "shell/compositing.hpp"

namespace velunda {
namespace {

struct ChoiceCase {
  const char* setting;          // VELUNDA_COMPOSITING, null when unset
  const char* always_software;  // LIBGL_ALWAYS_SOFTWARE, null when unset
  const char* renderer;         // the machine's GL renderer, "" for none
  bool composite;
  bool renderer_asked;
};

TEST(Compositing, ChosenFromTheVariableThenTheRenderer) {
  const ChoiceCase cases[] = {
      // Forced either way, whatever the machine has; the renderer is not even asked.
      {"on", nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", true, false},
      {"ON", "1", "", true, false},
      {"off", nullptr, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false, false},
      {"Off", nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false, false},
      // Chosen from the machine: unset, auto, empty or an unknown value.
      {nullptr, nullptr, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", true, true},
      {"auto", nullptr, "NVIDIA GeForce GTX 1060/PCIe/SSE2", true, true},
      {"", nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true, true},
      {"sometimes", nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true, true},
      {nullptr, nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", false, true},
      {"auto", nullptr, "softpipe", false, true},
      {nullptr, nullptr, "Software Rasterizer", false, true},
      {nullptr, nullptr, "Google SwiftShader", false, true},
      {nullptr, nullptr, "", false, true},
      // What the window's probe says when EGL lists its devices.
      {nullptr, nullptr, "software rasterizer (Mesa's software device only)", false, true},
      {nullptr, nullptr, "GPU device /dev/dri/card0", true, true},
      // Mesa's own switch to software rendering wins over the renderer it would report.
      {nullptr, "1", "AMD Radeon RX 6600", false, false},
      {"auto", "true", "AMD Radeon RX 6600", false, false},
      {nullptr, "0", "AMD Radeon RX 6600", true, true},
      {nullptr, "false", "AMD Radeon RX 6600", true, true},
      {nullptr, "", "AMD Radeon RX 6600", true, true},
  };
  for (const ChoiceCase& c : cases) {
    bool asked = false;
    CompositingChoice choice = choose_compositing(c.setting, c.always_software, [&] {
      asked = true;
      return std::string(c.renderer);
    });
    std::string label = std::string("setting ") + (c.setting ? c.setting : "(unset)") + ", LIBGL_ALWAYS_SOFTWARE " +
                        (c.always_software ? c.always_software : "(unset)") + ", renderer '" + c.renderer + "'";
    EXPECT_EQ(choice.composite, c.composite) << label;
    EXPECT_EQ(asked, c.renderer_asked) << label;
    EXPECT_FALSE(choice.reason.empty()) << label;
  }
}

TEST(Compositing, TheReasonNamesTheRenderer) {
  EXPECT_EQ(choose_compositing(nullptr, nullptr, [] { return std::string("llvmpipe (LLVM 15.0.6, 256 bits)"); }).reason,
            "software GL renderer llvmpipe (LLVM 15.0.6, 256 bits)");
  EXPECT_EQ(choose_compositing("off", nullptr, [] { return std::string(); }).reason,
            "forced off by VELUNDA_COMPOSITING");
}

}  // namespace
}  // namespace velunda
