// The water in the final arena's tub: two sets of large balls that fall toward the tub's bottom,
// push each other apart, stay inside the tub's sphere and throw the hero out.
#pragma once

#include <cstdint>

#include "MapObj/BathWaterDraw.h"
#include "MapObj/Bathtub.h"
#include "Strategic/HitActor.h"
#include "System/ParamBlock.h"
#include "Zscene/ZSGViewObj.h"

struct BathWaterParams : TParamBlock {
  BathWaterParams() : TParamBlock("/MapObj/bathwaterglobal.prm") {}
  TParamT<std::uint8_t> regR{this, "regR", 0}, regG{this, "regG", 0}, regB{this, "regB", 0}, regA{this, "regA", 255};
  TParamT<std::uint8_t> kRegR{this, "kRegR", 144}, kRegG{this, "kRegG", 24}, kRegB{this, "kRegB", 0},
      kRegA{this, "kRegA", 255};
  TParamT<std::uint8_t> polygonR{this, "polygonR", 255}, polygonG{this, "polygonG", 255},
      polygonB{this, "polygonB", 151};
  TParamT<float> indTexScale{this, "indTexScale", 1.5f};
  TParamT<std::uint8_t> showsCap{this, "showsCap", 1};
  TParamT<std::uint8_t> bendsNormal{this, "bendsNormal", 0};
  TParamT<std::uint8_t> showsMist{this, "showsMist", 0};
  TParamT<std::uint8_t> clearsAlpha{this, "clearsAlpha", 1};
  TParamT<std::uint8_t> alpha{this, "alpha", 200};
  TParamT<std::uint8_t> scrolls{this, "scrolls", 1};
  TParamT<std::uint8_t> displaysMesh{this, "displaysMesh", 0};
  TParamT<std::uint8_t> mode{this, "mode", 0};
  TParamT<std::uint8_t> mask{this, "mask", 1};
  TParamT<std::int32_t> indirectScale{this, "indirectScale", -3};
  TParamT<std::int32_t> scrollSpan{this, "scrollSpan", 60};
  TParamT<std::int32_t> meshTexWidth{this, "meshTexWidth", 80};
  TParamT<float> envMapScale{this, "envMapScale", 0.6f};
  TParamT<float> capHeight{this, "capHeight", 150.0f};
  TParamT<float> meshWidth{this, "meshWidth", 7000.0f};
};

struct BathDropParams : TParamBlock {
  explicit BathDropParams(const char* path) : TParamBlock(path) {}
  TParamT<std::uint8_t> suppliesDrops{this, "suppliesDrops", 1};
  TParamT<std::uint8_t> bathtubGravity{this, "bathtubGravity", 1};
  TParamT<std::uint8_t> intersects{this, "intersects", 1};
  TParamT<std::uint8_t> isVisible{this, "isVisible", 1};
  TParamT<std::uint8_t> checksRuvio{this, "checksRuvio", 1};
  TParamT<std::int32_t> numDrops{this, "numDrops", 120};
  TParamT<float> dropRadius{this, "dropRadius", 300.0f};
  TParamT<float> texScale{this, "texScale", 3.0f};
  TParamT<float> hitScale{this, "hitScale", 5.0f};
  TParamT<float> modelScale{this, "modelScale", 1.5f};
  TParamT<float> modelScale2{this, "modelScale2", 1.0f};
  TParamT<float> modelScaleY{this, "modelScaleY", 1.0f};
  TParamT<float> gravity{this, "gravity", 18.0f};
  TParamT<float> bounceY{this, "bounceY", 0.05f};
  TParamT<float> bounceXZ{this, "bounceXZ", 0.5f};
  TParamT<float> damp{this, "damp", 0.985f};
  TParamT<float> jump{this, "jump", 65.0f};
  TParamT<float> overGravity{this, "overGravity", 0.0f};
  TParamT<float> emitVel{this, "emitVel", 20.0f};
  TParamT<std::int32_t> lifeTime{this, "lifeTime", 0};
  // The count within the set's capacity, said once with the file's path when it was not.
  void clampCount();
};

struct BathDrop {
  Vec position;
  Vec velocity;
  Vec posMin, posMax;
  Vec velMin, velMax;
  float phase;
  std::int32_t age;
};

class BathDropSet : public HitActor {
public:
  static constexpr std::int32_t kCapacity = 500;

  BathDropSet(const char* name, BathDropParams* params);
  // All 500 records placed, the live count `numDrops`, the hit cylinder set up.
  void reset(const TubFrame& tub);
  // Drop k's place (t = k / 500, a twentieth of a turn per drop) and a fresh phase.
  void place(BathDrop& drop, std::int32_t k, const TubFrame& tub);
  void update(const TubFrame& tub);
  void constrainDrop(BathDrop& drop, const TubFrame& tub, const Vec& accel, std::int32_t* flying);
  // One more drop at `at` going up at `upSpeed`; false when the set is full.
  bool addDrop(const Vec& at, float upSpeed);
  // The first drop within reach of a hero at `feet` of the given height and radius, or -1.
  std::int32_t dropReaching(const Vec& feet, float height, float radius) const;
  float nextRandom();

  BathDrop mDrops[kCapacity];
  std::int32_t mCount = 0;
  std::int32_t mRandom = 0;
  BathDropParams* mParams;
  Vec mFlyingAverage{0.0f, 0.0f, 0.0f};
  float mSplashVolume = 0.0f;
};

// The horizontal and upward speed that throws a hero at `hero` out of the tub: toward the circle
// of radius 4150 from within 4500 of the axis, else straight up at `jump`.
Vec bathThrowOutVelocity(const TubFrame& tub, const Vec& hero, float jump, float gravity);

class BathWater;

// The water's depth pass as a view object of its own, drawn before the frame's scene: the surface
// drawing of the same frame only reads the heights its copies left.
class BathWaterView : public TViewObj {
public:
  explicit BathWaterView(BathWater* water) : TViewObj("<TViewObj>"), mWater(water) {}
  void perform(std::uint32_t passFlags, TGfxContext& context) override;

  BathWater* mWater;
};

class BathWater : public TViewObj {
public:
  explicit BathWater(const char* name);
  ~BathWater() override;
  void load(ZSPInputStream& stream) override;
  // The renderers with their ball texture and model.
  void afterLoad() override;
  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // The drawing in use: the soft balls, or the surface from its read-back heights.
  void draw(const Mtx view);
  // The surface's depth pass (nothing for the balls); run by mView.
  void drawDepth();
  // Both sets from the tub's frame and 200 updates of each at once.
  void bind(Bathtub* tub);
  // One movement pass of a bound water.
  void step();
  // 0 until the tub is bound; then the surface's height at (x, z) (the water level until the
  // surface drawing has read its heights back).
  float getHeightAt(float x, float z) const;
  // The side of the height grid: meshTexWidth within 4..128, rounded down to a multiple of 4.
  std::int32_t gridSize() const;

  BathWaterParams mParams;
  // The parameter file was found (else the defaults draw the balls).
  bool mParamsFound = false;
  BathDropParams mWaveParams{"/MapObj/bathwater_wave.prm"};
  BathDropParams mOverflowParams{"/MapObj/bathwater_overflow.prm"};
  BathDropSet mWave;
  BathDropSet mOverflow;
  Bathtub* mTub = nullptr;
  std::uint8_t mFrame = 0;
  std::int32_t mRandom = 0;
  BathBallRenderer* mBallRenderer = nullptr;
  BathSurfaceRenderer* mSurfaceRenderer = nullptr;
  BathWaterView mView{this};
};

TNameRef* makeBathWater(const char* defaultName);
