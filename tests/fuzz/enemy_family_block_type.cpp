// The ghost asks whether the block the item pool made is a ghost block (a dynamic cast). No item
// pool and no map objects are linked into the family fuzz target, so this unit gives only the
// type that test compares against, from a class of the same name over the map-object base's
// stand-in (enemy_feeder_mapobj_type.cpp); it must not see the map objects' own headers.
#include "Strategic/liveactor/LiveActor.h"

class MapObjBase : public TLiveActor {
public:
  using TLiveActor::TLiveActor;
  virtual void fuzzTypeAnchor();
};

class TelesaBlock : public MapObjBase {
public:
  using MapObjBase::MapObjBase;
  virtual void fuzzBlockAnchor();
};

void TelesaBlock::fuzzBlockAnchor() {}

// The orange flowers ask whether the map object made for them is a coin, and which of the item
// pool's items are flower coins (dynamic casts): the types those tests compare against.
class Item : public MapObjBase {
public:
  using MapObjBase::MapObjBase;
  virtual void fuzzItemAnchor();
};

class FlowerCoin : public Item {
public:
  using Item::Item;
  virtual void fuzzFlowerCoinAnchor();
};

void Item::fuzzItemAnchor() {}
void FlowerCoin::fuzzFlowerCoinAnchor() {}
