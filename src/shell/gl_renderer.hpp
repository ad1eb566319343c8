#pragma once
// The name of the GL renderer this machine gives a new context.
#include <string>

namespace velunda {

// What renders GL on this machine, in words that name a software renderer as such. Where EGL
// lists its devices (Mesa, NVIDIA) that list answers at once, without starting a driver: the
// first GPU's DRM device file, or Mesa's software device. Elsewhere a small OpenGL ES context
// is made off screen and its GL_RENDERER read ("llvmpipe (LLVM 15.0.6, 256 bits)", "AMD Radeon
// ..."), which costs the driver's start-up. "" when there is no GL at all.
std::string gl_renderer();

}  // namespace velunda
