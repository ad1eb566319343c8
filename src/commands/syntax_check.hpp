#pragma once
// Compiling Python text without running it: the Code view checks an edit with it before
// the edit replaces the script's steps.
#include <string>

#include "models/json.hpp"
#include "models/result.hpp"

namespace velunda {

// null when Python compiles the text; otherwise {"line": n, "message": text}, the line
// counted from 1 in the text (0 when Python names none) and Python's reason. The error is
// a failure to run Python at all.
Result<Json> check_python_syntax(const std::string& code);

// The inline program that does the check; it reads the text from the file named by its
// first argument.
extern const char syntax_check_program[];

}  // namespace velunda
