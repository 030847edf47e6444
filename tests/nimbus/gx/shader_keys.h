// Seeded random shader keys that the generator accepts: every field in its valid range, with the
// couplings the generator relies on (a bump generator needs an NBT normal and an earlier plain
// generator as its source, texture maps come with texture coordinates, and so on).
#pragma once

#include <cstdint>
#include <random>

#include "nimbus/gx/pipeline_config.h"

namespace gxtest {

nimbus::gx::ShaderKey random_shader_key(std::mt19937& rng);

}  // namespace gxtest
