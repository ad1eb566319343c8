// Placeholder until this command family is built: every handler answers an error text.
#include "commands/python_runner.hpp"

namespace velunda {
namespace {
Error not_built(const char* name) { return error(std::string(name) + " is not available in this build yet"); }
}  // namespace


std::optional<std::filesystem::path> find_python_launcher() { return std::nullopt; }
Result<PythonOutput> run_python(const std::vector<std::string>&) { return error("program not found"); }
Result<std::filesystem::path> private_temp_folder() { return not_built("private_temp_folder"); }
Result<std::unique_ptr<PythonProcess>> start_python(const std::vector<std::string>&) { return error("program not found"); }
std::string decode_utf8_lossy(std::string_view bytes) { return std::string(bytes); }
Json get_python_info() { return Json{{"available", false}, {"pevrin_installed", false}}; }

}  // namespace velunda
