// Objects that paint the goop layers instead of the scene: the polluter, an animated model drawn
// only into the goop layers whose area holds it, and the revival graffiti, images the goop layers
// stamp back in periodically (graffiti that comes back after it was washed off).
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjData.h"
#include "Zscene/ZSGNameRef.h"

class TAnmModel;

class PolluterBase : public MapObjBase {
public:
  static constexpr std::uint32_t kModelFlags = 3;
  static constexpr std::uint32_t kLoaderFlags = 0x10210000;

  explicit PolluterBase(const char* name);
  ~PolluterBase() override;

  // The map object's record, then its own model "/scene/mapObj/<model>.bmd" with every animation
  // named after the model in lower case, placed once from the placement.
  void load(ZSPInputStream& stream) override;
  // Calculation: the model's frame; entry: into the goop layers. Never the base's draw.
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  TAnmModel* mModel = nullptr;
};

class MapObjRevivalPollution : public TNameRef {
public:
  struct Entry {
    std::int32_t mLayer = 0;
    void* mImage = nullptr;
    std::int16_t mStampIndex = -1;  // -1: not registered with the goop layer
    std::uint32_t mValue = 0;
  };

  explicit MapObjRevivalPollution(const char* name);
  ~MapObjRevivalPollution() override;
  MapObjRevivalPollution(const MapObjRevivalPollution&) = delete;
  MapObjRevivalPollution& operator=(const MapObjRevivalPollution&) = delete;

  // The name, the entries and each entry's image "/scene/map/pollution/pollute<layer, 2 digits>.bti".
  void load(ZSPInputStream& stream) override;
  // Each entry becomes an image stamp over its whole layer; an entry naming a layer the stage's
  // goop lacks, or without its image, is refused with a message and stays unregistered.
  void afterLoad() override;

  std::int32_t mEntryCount = 0;
  Entry* mEntries = nullptr;
};
