// Placeholder until this command family is built: every handler answers an error text.
#include "commands/playback.hpp"

namespace velunda {
namespace {
Error not_built(const char* name) { return error(std::string(name) + " is not available in this build yet"); }
}  // namespace


Result<std::string> play_script(const AutomationScript&) { return not_built("play_script"); }
Result<std::string> play_actions(const std::vector<Action>&) { return not_built("play_actions"); }

}  // namespace velunda
