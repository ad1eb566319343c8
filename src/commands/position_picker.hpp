#pragma once
#include <cstdint>
#include <utility>

#include "commands/window.hpp"
#include "models/result.hpp"

namespace velunda {

Result<std::pair<std::int32_t, std::int32_t>> pick_position(Window& window);

}  // namespace velunda
