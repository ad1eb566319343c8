// Placeholder until this command family is built: every handler answers an error text.
#include "commands/recording.hpp"

namespace velunda {
namespace {
Error not_built(const char* name) { return error(std::string(name) + " is not available in this build yet"); }
}  // namespace


std::string start_recording(const CommandContext& context) {
  if (context.window) (void)context.window->emit("recording-error", Json(not_built("recording").message));
  return "Recording started";
}
std::string stop_recording() { return "Recording stopped"; }

}  // namespace velunda
