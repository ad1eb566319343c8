#include "commands/syntax_check.hpp"

#include "commands/python_runner.hpp"
#include "models/json_reader.hpp"
#include "models/text.hpp"

namespace velunda {

// compile() only turns the text into a code object: nothing of it runs, and nothing it
// imports is looked for. The bytes go in as they are, so Python decodes them as it would a
// program file.
const char syntax_check_program[] =
    "import json, sys\n"
    "with open(sys.argv[1], 'rb') as f:\n"
    "    source = f.read()\n"
    "try:\n"
    "    compile(source, '<code>', 'exec', dont_inherit=True)\n"
    "except SyntaxError as e:\n"
    "    print(json.dumps({'line': e.lineno or 0, 'message': e.msg}))\n"
    "except (ValueError, MemoryError, RecursionError) as e:\n"
    "    print(json.dumps({'line': 0, 'message': str(e) or type(e).__name__}))\n"
    "else:\n"
    "    print('null')\n";

Result<Json> check_python_syntax(const std::string& code) {
  auto folder = private_temp_folder();
  if (!folder) return error("Failed to create temp script: " + folder.error());
  bool write_failed = false;
  auto file = RunFile::create(*folder, "syntax_check", code, &write_failed);
  if (!file)
    return error((write_failed ? "Failed to write temp script: " : "Failed to create temp script: ") + file.error());
  auto output = run_python({"-c", syntax_check_program, file->path().string()});
  if (!output) return error("Failed to execute Python: " + output.error());
  if (output->exit_code != 0) return error("Python execution failed: " + failure_text(*output));
  auto answer = parse_json_text(trim_white_space(decode_utf8_lossy(output->stdout_bytes)));
  if (!answer || !(answer->is_null() || answer->is_object())) return error("Invalid output from syntax check");
  return *answer;
}

}  // namespace velunda
