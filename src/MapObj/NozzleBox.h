// The nozzle box: a box holding a nozzle for the water backpack. Breaking it launches its nozzle
// item; when the item expires the box closes again, and collecting a nozzle closes every box of
// that kind again (the item manager's reopenNozzleBoxes).
#pragma once

#include <cstdint>

#include "MapObj/MapObjGeneral.h"

class NozzleBox : public MapObjGeneral {
public:
  // Nozzle kinds a box holds (the water gun's nozzle numbers).
  enum : std::int32_t { kNozzleNone = 0, kNozzleRocket = 1, kNozzleNormal = 4, kNozzleBack = 5 };

  explicit NozzleBox(const char* name);

  // Closed again: appeared, breakable, the closed picture.
  void close();

  std::int32_t mNozzleKind = kNozzleNone;
  std::uint8_t mIsClosed = 1;
  std::uint8_t mHelpShown = 0;
};
