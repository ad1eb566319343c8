#include "shell/gl_renderer.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace velunda {
namespace {

constexpr unsigned gl_renderer_name = 0x1F01;  // GL_RENDERER, without pulling in a GL header
using GetString = const unsigned char* (*)(unsigned);

bool has_extension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name)) {
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// Mesa's surfaceless platform needs no window system and picks the GPU's render node when
// there is one, as the web process does; other drivers get the default display.
EGLDisplay open_display() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (has_extension(client, "EGL_MESA_platform_surfaceless") && has_extension(client, "EGL_EXT_platform_base")) {
    auto get_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display != nullptr) {
      EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (display != EGL_NO_DISPLAY) return display;
    }
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

std::string read_renderer(EGLDisplay display) {
  if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return {};
  const EGLint config_wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint found = 0;
  if (eglChooseConfig(display, config_wanted, &config, 1, &found) != EGL_TRUE || found < 1) return {};
  const EGLint context_wanted[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_wanted);
  if (context == EGL_NO_CONTEXT) return {};
  const EGLint surface_wanted[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surface_wanted);
  std::string name;
  if (surface != EGL_NO_SURFACE && eglMakeCurrent(display, surface, surface, context) == EGL_TRUE) {
    auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    const unsigned char* text = get_string != nullptr ? get_string(gl_renderer_name) : nullptr;
    if (text != nullptr) name = reinterpret_cast<const char*>(text);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  eglDestroyContext(display, context);
  return name;
}

}  // namespace

std::string gl_renderer() {
  EGLDisplay display = open_display();
  if (display == EGL_NO_DISPLAY) return {};
  if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return {};
  std::string name = read_renderer(display);
  eglTerminate(display);
  eglReleaseThread();
  return name;
}

}  // namespace velunda
