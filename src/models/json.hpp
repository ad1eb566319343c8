#pragma once
// The JSON value every layer passes around.
#include <nlohmann/json.hpp>

namespace velunda {

// Objects keep their key order; integers and floating-point numbers stay apart.
using Json = nlohmann::ordered_json;

}  // namespace velunda
