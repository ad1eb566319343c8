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
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display != nullptr) {
      EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (display != EGL_NO_DISPLAY) return display;
    }
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

std::string read_renderer(EGLDisplay display) {
  if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return {};
  const EGLint config_wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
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

// EGL's devices, listed without starting any driver (a software renderer's start-up costs
// hundreds of milliseconds): "" when the list cannot be had, else the first hardware device's
// DRM file, or words naming a software rasterizer when Mesa's software device is all there is.
std::string device_list_answer() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client, "EGL_EXT_device_enumeration") && !has_extension(client, "EGL_EXT_device_base")) return {};
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto device_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (query_devices == nullptr || device_string == nullptr) return {};
  EGLDeviceEXT devices[16];
  EGLint count = 0;
  if (query_devices(16, devices, &count) != EGL_TRUE || count < 1) return {};
  bool software = false;
  for (EGLint i = 0; i < count; ++i) {
    const char* extensions = device_string(devices[i], EGL_EXTENSIONS);
    if (has_extension(extensions, "EGL_MESA_device_software")) {
      software = true;
      continue;
    }
    const char* file =
        has_extension(extensions, "EGL_EXT_device_drm") ? device_string(devices[i], EGL_DRM_DEVICE_FILE_EXT) : nullptr;
    return std::string("GPU device ") + (file != nullptr ? file : "(EGL)");
  }
  return software ? "software rasterizer (Mesa's software device only)" : "";
}

}  // namespace

std::string gl_renderer() {
  std::string listed = device_list_answer();
  if (!listed.empty()) return listed;
  // No device list: a context is made and asked.
  EGLDisplay display = open_display();
  if (display == EGL_NO_DISPLAY) return {};
  if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return {};
  std::string name = read_renderer(display);
  eglTerminate(display);
  eglReleaseThread();
  return name;
}

}  // namespace velunda
