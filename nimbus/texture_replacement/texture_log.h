// The log module every texture replacement warning is written under.
#pragma once

#include "nimbus/log.h"

namespace nimbus::texture_replacement {

inline constexpr Logger kTextureLog{"nimbus::texture"};

}  // namespace nimbus::texture_replacement
