// Markers over the world: the spinning target arrow that game code places and shows, and the "?"
// marks drawn at points near the player while the hidden-part view is fading in.
//
// Threads: the game's main thread only.
#pragma once

#include <cstdint>

#include "Strategic/gxstate/QuadBatch.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/mtx/mtx.h"

class TAnmModel;
class ZTLTexture;

class TTargetArrow : public TViewObj {
public:
  explicit TTargetArrow(const char* name) : TViewObj(name) {}
  ~TTargetArrow() override;
  TTargetArrow(const TTargetArrow&) = delete;
  TTargetArrow& operator=(const TTargetArrow&) = delete;
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  void setPos(const Vec& point);

  TAnmModel* mModel = nullptr;  // null while the stage has no arrow model
  std::uint8_t mShown = 0;      // written by the game code that uses the arrow
};
extern TTargetArrow* gTargetArrow;

class QuestionManager : public TViewObj {
public:
  static constexpr std::uint16_t kMaxMarks = 32;
  enum : std::uint8_t { kBuilt = 0x2 };
  struct Mark {
    float x, y, z, size;
  };

  explicit QuestionManager(const char* name) : TViewObj(name) {}
  ~QuestionManager() override;
  QuestionManager(const QuestionManager&) = delete;
  QuestionManager& operator=(const QuestionManager&) = delete;

  void load(ZSPInputStream& stream) override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // False when the frame's marks are full or the point is not nearer the player than the radius
  // (measured horizontally).
  bool request(const Vec& position, float size);

  std::uint8_t mFlags = 0;
  std::uint16_t mCount = 0;
  float mRadius = 5000.0f;
  ZTLTexture* mTexture = nullptr;
  Mark* mMarks = nullptr;
  TQuadBatch mQuads;

private:
  void build(const Mtx view);
  void draw();
};
extern QuestionManager* gQuestionManager;
