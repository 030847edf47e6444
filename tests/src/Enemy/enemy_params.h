// An enemy's parameter file in a mounted "params" archive, for tests that vary what it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "System/ParamBlock.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"

namespace enemy_params {

// "enemy/<file>" holding `prm`, mounted and bound for the life of the result; without a file
// nothing is mounted (the enemy keeps its defaults).
inline std::unique_ptr<Mounted> MountEnemyParams(const std::string& file,
                                                 const std::optional<std::vector<std::uint8_t>>& prm) {
  if (!prm.has_value()) return nullptr;
  kvr::fixtures::ArchiveBuilder params("params");
  params.addFile(params.addDirectory(0, "enemy"), file, *prm);
  auto mounted = std::make_unique<Mounted>(params);
  TParamBlock::bindArchives();
  return mounted;
}

}  // namespace enemy_params
