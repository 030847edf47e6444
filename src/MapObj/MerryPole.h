// The merry-go-round's pole: a plain map object whose take matrix, the one riders and holders
// follow, is written by the merry-go-round instead of coming from the pole's own placement.
#pragma once

#include "MapObj/MapObjBase.h"

class MerryPole : public MapObjBase {
public:
  explicit MerryPole(const char* name) : MapObjBase(name) { MTXMakeIdentity(mPoleMtx); }

  auto getTakeMtx() const -> const float (*)[4] override { return mPoleMtx; }

  Mtx mPoleMtx;
};
