// Which card a chance node deals.
#pragma once

#include <cstdint>

namespace Kestrune {

enum class BoardCard : std::uint8_t { TURN = 0, RIVER = 1 };

}  // namespace Kestrune
