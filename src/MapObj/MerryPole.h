// The merry-go-round's pole: a plain map object whose take matrix, the one riders and holders
// follow, is written by the merry-go-round instead of coming from the pole's own placement.
#pragma once

#include "MapObj/MapObjBase.h"

class MerryPole : public MapObjBase {
public:
  explicit MerryPole(const char* name) : MapObjBase(name) { MTXMakeIdentity(mPoleMtx); }

  const float (*getTakeMtx() const override)[4] { return mPoleMtx; }

  Mtx mPoleMtx;
};
