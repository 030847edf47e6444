// What a sound animation follows of its model, kept apart so that the model wrapper can answer it
// without the audio headers.
#pragma once

// The current frame and rate of the joint animation; false when no joint animation is bound.
class TAnmSoundFrameSource {
public:
  virtual ~TAnmSoundFrameSource() = default;
  virtual bool anmSoundFrame(float* frame, float* rate) const = 0;
};
