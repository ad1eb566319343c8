#pragma once
// The name of the GL renderer this machine gives a new context.
#include <string>

namespace velunda {

// Asks EGL for a small OpenGL ES context off screen and reads its GL_RENDERER ("llvmpipe
// (LLVM 15.0.6, 256 bits)", "AMD Radeon ..."); "" when no context can be made. Costs the
// driver's start-up, tens of milliseconds with a software renderer.
std::string gl_renderer();

}  // namespace velunda
