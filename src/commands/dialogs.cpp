// Placeholder until this command family is built: every handler answers an error text.
#include "commands/dialogs.hpp"

namespace velunda {
namespace {
Error not_built(const char* name) { return error(std::string(name) + " is not available in this build yet"); }
}  // namespace


Result<std::string> select_file(const std::optional<std::string>&, const std::optional<std::string>&) { return not_built("select_file"); }
Result<std::string> select_folder() { return not_built("select_folder"); }
Result<std::string> save_file_dialog(const std::optional<std::string>&, const std::optional<std::string>&, const std::optional<std::string>&) { return not_built("save_file_dialog"); }

}  // namespace velunda
