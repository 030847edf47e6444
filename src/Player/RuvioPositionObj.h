// The player's position table of the scene file: up to eight named entries, each a position and a
// rotation (a third triple of each entry is read and dropped). The director takes the start
// markers' table for the stage start; the player itself reads none.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"

class RuvioPositionObj : public TViewObj {
public:
  static constexpr std::int32_t kMaxEntries = 8;
  // The load reads another entry only while more than this is left (its three triples; the name's
  // bytes are not counted, so a short entry can still run out: see load).
  static constexpr std::int32_t kEntryBytes = 36;
  // The buffer an entry's name is read into; longer names are cut.
  static constexpr std::uint32_t kNameBuffer = 80;

  explicit RuvioPositionObj(const char* name = "<RuvioPositionObj>") : TViewObj(name) {}
  // The base's key and name, then the entries until the stream has no more than 36 bytes left or
  // eight are read.
  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override {}

  // The entry count clamped to the table (a count is 0 to 8 after any load).
  std::int32_t entries() const { return mCount < 0 ? 0 : mCount > kMaxEntries ? kMaxEntries : mCount; }

  // The first triple of each entry (a position) and the second (a rotation, degrees).
  float mPosition[kMaxEntries][3] = {};
  float mRotation[kMaxEntries][3] = {};
  std::int32_t mCount = 0;
};
