// The camera-animation player: a two-joint camera model whose joint animations ("cam_position"
// for the eye, "cam_interest" for the target) are authored demos the camera plays back.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class TAnmModel;
class TAnmModelData;
class TSharedDataModel;
struct Z3DFramePlayer;

class TCameraAnimPlayer {
public:
  // Loads the camera model and the camera animations of the stage and the common ones. Without
  // the model (reported by the model loader) the player has no animation at all.
  TCameraAnimPlayer();
  ~TCameraAnimPlayer();
  TCameraAnimPlayer(const TCameraAnimPlayer&) = delete;
  TCameraAnimPlayer& operator=(const TCameraAnimPlayer&) = delete;

  bool hasAnimation(const char* name) const;
  bool isPlaying() const;
  // Selects the joint animation; eye and target are then given relative to `origin` (may be null).
  void setAnimation(const char* name, const float* origin);
  // 0 without a frame control, -1 for a looping animation, else 2 x its last frame + 2.
  std::int32_t getFrames() const;
  bool isFinished() const;
  void stop();
  void setFrame(float frame);  // ignored when nothing plays or the frame is not finite
  // The selected animation's last frame (0 without a frame control).
  float lastFrame() const;
  // Advances one step and writes each output asked for (a point only when finite, fovy only when it
  // lies within (0, 180));
  // returns the frame control's end flag.
  bool update(Vec* eye, Vec* target, Vec* up, float* fovy);

  TAnmModel* mAnmModel = nullptr;
  TAnmModelData* mModelData = nullptr;
  std::int32_t mPositionJoint = -1;
  const Mtx* mPositionMatrix = nullptr;
  const Mtx* mInterestMatrix = nullptr;
  const float* mOrigin = nullptr;

private:
  const Z3DFramePlayer* frameCtrl() const;
  TSharedDataModel* mInstance = nullptr;
};
