// Placeholder until this command family is built: every handler answers an error text.
#include "commands/position_picker.hpp"

namespace velunda {
namespace {
Error not_built(const char* name) { return error(std::string(name) + " is not available in this build yet"); }
}  // namespace


Result<std::pair<std::int32_t, std::int32_t>> pick_position(Window&) { return not_built("pick_position"); }

}  // namespace velunda
