// A board that turns for ever about its own z axis at the scene's rate; the player on it is
// carried by its collision.
#pragma once

#include <cstdint>

#include "MapObj/MapObjBase.h"

class RollBlock : public MapObjBase {
public:
  explicit RollBlock(const char* name);
  // The scene's rate (hundredths of a degree per frame).
  void loadExtra(ZSPInputStream& stream) override;
  void load(ZSPInputStream& stream) override;
  auto getTakeMtx() const -> const float (*)[4] override;
  void setModelBaseMtx() override;
  // The body takes the model matrix every frame.
  void updateBinder() override;
  void executeState() override;

  // The board's matrix: the placement (position less the height offset, rotation, scale) turned
  // about z by mRollAngle.
  void boardMatrix(Mtx out) const;

  float mRollAngle = 0.0f;
  float mSpeed = 0.0f;

private:
  const char* mFieldsRefused = nullptr;
};
