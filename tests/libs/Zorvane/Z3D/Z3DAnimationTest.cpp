// The frame player, key sampling and the animation classes, animation files through the loader,
// material animations attached to a model, and the skin and cluster deformers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Z3D/Z3DAnimLoader.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DDeformer.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSwap.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using fx::KeyTrack;
using z3dtest::AlignedBytes;
using z3dtest::Bytes;
using z3dtest::Instance;
using z3dtest::LoadedModel;

// An animation file loaded from an aligned copy, deleted at the end.
class LoadedAnim {
 public:
  // A failed load leaves mAnim null and the reason in mError, so a test checks get() or as()
  // before it uses the object.
  explicit LoadedAnim(const Bytes& file, const char* name = "test.bck")
      : mImage(z3dtest::alignedCopy(file)),
        mAnim(Z3DAnimLoader::load(mImage.get(), static_cast<std::uint32_t>(file.size()), name, &mError)) {}
  // The destructor body runs before the members are destroyed, so the animation goes while the
  // image it was loaded from still exists. Deleting null after a failed load does nothing.
  ~LoadedAnim() { delete mAnim; }
  template <typename T>
  T* as() const {
    // Null comes back both for a failed load and for an object of another class, so one check
    // covers both.
    return dynamic_cast<T*>(mAnim);
  }
  Z3DAnimation* get() const { return mAnim; }
  std::uint8_t* image() const { return mImage.get(); }
  const char* error() const { return mError.text(); }

 private:
  // The order of these three members matters: they are initialised as declared, and the load that
  // fills mAnim already uses the image and writes to mError.
  AlignedBytes mImage;
  ZCOErrorText mError;
  Z3DAnimation* mAnim;
};

class Z3DAnimTest : public z3dtest::Z3DTest {};

// ---- Frame player ------------------------------------------------------------------------------------

TEST_F(Z3DAnimTest, FramePlayerStepsByItsMode) {
  // What the player must hold after one advance(). Steps in a row follow on from each other, so
  // the second starts at the frame and rate the first left.
  struct Step {
    float frame, rate;
    std::uint8_t state;
  };
  // Once: 8.5 goes to 9.5, then 10.5 reaches the end and is held at 9.999 with rate 0 and state 1.
  // Loop: 9.5 + 1 = 10.5 loses the loop length 10 - 5 and gives 5.5. Backwards: 2.5 - 1 = 1.5 is
  // below the start 2 and gains 10 - 6, again 5.5.
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::int16_t start, end, loop;
    float frame, rate;
    // The row with a turn at the start has a second step to show that mState describes only the
    // latest advance: it is 2 on the turn and 0 on the next step.
    std::vector<Step> steps;
  } cases[] = {
      {"once: stops just below the end", 0, 0, 10, 0, 8.5f, 1, {{9.5f, 1, 0}, {10 - 0.001f, 0, 1}}},
      {"once and rewind: back to the start", 1, 2, 10, 0, 9.5f, 1, {{2, 0, 1}}},
      {"loop: wraps to the loop start", 2, 0, 10, 5, 9.5f, 1, {{5.5f, 1, 2}}},
      {"loop backwards below a start equal to the loop start stays below", 2, 0, 10, 0, 0.5f, -1, {{-0.5f, -1, 2}}},
      {"loop backwards wraps up by the loop", 2, 2, 10, 6, 2.5f, -1, {{5.5f, -1, 2}}},
      {"forward and back for ever", 4, 0, 10, 0, 9.5f, 1, {{10 - 0.001f, -1, 0}}},
      {"forward and back: the start turns", 4, 0, 10, 0, 0.5f, -1, {{0, 1, 2}, {1, 1, 0}}},
      {"forward and back once: stops at the start", 3, 0, 10, 0, 0.5f, -1, {{0, 0, 1}}},
      {"other modes only advance", 7, 0, 10, 0, 9.5f, 1, {{10.5f, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Z3DFramePlayer p;
    p.mMode = c.mode;
    p.mStart = c.start;
    p.mEnd = c.end;
    p.mLoopStart = c.loop;
    p.mFrame = c.frame;
    p.mRate = c.rate;
    for (const Step& s : c.steps) {
      p.advance();
      EXPECT_EQ(p.mFrame, s.frame);
      EXPECT_EQ(p.mRate, s.rate);
      EXPECT_EQ(p.mState, s.state);
    }
  }
  Z3DFramePlayer p;
  // After reset the player loops (mode 2) at rate 1, which the out-of-range frames below depend
  // on.
  p.reset(30);
  EXPECT_EQ(p.mMode, 2);
  EXPECT_EQ(p.mEnd, 30);
  EXPECT_EQ(p.mRate, 1.0f);
  // A frame far out of range does not hang the loop.
  p.mFrame = 1e30f;
  // The loop is 30 - 10 = 20 frames long. Near 1e30 a float cannot register a change of 20, so
  // taking off one loop at a time would never come to an end.
  p.mLoopStart = 10;
  p.advance();
  EXPECT_GE(p.mFrame, 10.0f);
  EXPECT_LT(p.mFrame, 30.0f);
  // No number of loop lengths brings minus infinity into range. The expected landing place is
  // frame 0, not the loop start 10.
  p.mFrame = -std::numeric_limits<float>::infinity();
  p.advance();
  EXPECT_EQ(p.mFrame, 0.0f);
}

// passed() is asked without advancing: it looks ahead from mFrame by one step of mRate. Looping
// from 9.5 covers 9.5 up to 10 and then 0 up to 0.5, so 9.7 and 0.2 count and 0.6 does not.
// Playing once, the step ends at 9.999, which leaves 9.9995 out.
TEST_F(Z3DAnimTest, PassedTellsWhetherTheNextStepCrossesAFrame) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    float frame, rate;
    std::int16_t end, loop;
    float x;
    bool expected;
  } cases[] = {
      {"loop across the end: before the end", 2, 9.5f, 1, 10, 0, 9.7f, true},
      {"loop across the end: after the wrap", 2, 9.5f, 1, 10, 0, 0.2f, true},
      {"loop across the end: beyond the new frame", 2, 9.5f, 1, 10, 0, 0.6f, false},
      {"once: the end clamps", 0, 9.5f, 1, 10, 0, 9.99f, true},
      {"once: not past the end", 0, 9.5f, 1, 10, 0, 9.9995f, false},
      {"once: backwards", 0, 5, -1, 10, 0, 4.5f, true},
      {"the current frame counts, the next does not", 0, 5, 1, 10, 0, 6, false},
      {"forward and back", 4, 9.5f, 1, 10, 0, 9.8f, true},
      {"other modes", 9, 5, 1, 10, 0, 5.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Z3DFramePlayer p;
    p.mMode = c.mode;
    p.mFrame = c.frame;
    p.mRate = c.rate;
    p.mEnd = c.end;
    p.mLoopStart = c.loop;
    EXPECT_EQ(p.passed(c.x), c.expected);
  }
}

// ---- Sampling ------------------------------------------------------------------------------------------

TEST_F(Z3DAnimTest, KeyedSamplingIsHermiteBetweenKeysAndClampedOutside) {
  // Keys (0, 0) and (10, 100) with tangents 10 at both: at 2, u = 0.2 and d = 10:
  // 100 (3u^2 - 2u^3) + 10 d (u^3 - 2u^2 + u) + 10 d (u^3 - u^2) = 10.4 + 12.8 - 3.2 = 20.
  const float mode0[] = {0, 0, 10, 10, 100, 10, 20, 50, 0};
  // Here each key takes four floats: frame, value, in-tangent, out-tangent. mode0 has three per
  // key, with one tangent serving both sides. The 99s would spoil the result if the curve between
  // the two keys used them.
  const float mode1[] = {0, 0, 99, 10, 10, 100, 10, 99};  // in-tangent of the first and out of the last unused
  struct Case {
    const char* name;
    // Key count, index of the first value, and tangent mode. A single key is stored as a bare
    // value without frame or tangent, so {1, 4, 0} points straight at the 100 in mode0[4].
    Z3DKeyTrack track;
    const float* values;
    float frame, expected;
  } cases[] = {
      {"between keys", {2, 0, 0}, mode0, 2, 20},
      {"between keys, in and out tangents", {2, 0, 1}, mode1, 2, 20},
      {"at the first key", {3, 0, 0}, mode0, 0, 0},
      {"at a middle key", {3, 0, 0}, mode0, 10, 100},
      {"before the first key", {3, 0, 0}, mode0, -4, 0},
      {"at the last key", {3, 0, 0}, mode0, 20, 50},
      {"after the last key", {3, 0, 0}, mode0, 99, 50},
      {"one key: constant", {1, 4, 0}, mode0, 3, 100},
      {"no key: the default", {0, 0, 0}, mode0, 3, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The -7 is the default, which must show up only for the track without keys.
    EXPECT_NEAR(Z3DSampleKeyed(c.track, c.values, c.frame, -7), c.expected, 1e-4);
  }
  // Two keys of frame, value and tangent: (0, 0) and (10, 100), both flat. At frame 5, u = 0.5 and
  // 3 x 0.25 - 2 x 0.125 = 0.5, so the result is 50.
  const std::int16_t s16[] = {0, 0, 0, 10, 100, 0};
  EXPECT_NEAR(Z3DSampleKeyed(Z3DKeyTrack{2, 0, 0}, s16, 5, 0), 50, 1e-4) << "s16 keys as floats";
}

TEST_F(Z3DAnimTest, FullFrameSamplingTakesTheFramesValueClampedToTheTrack) {
  // A track of three values from index 1: frames 0, 1, 2 give 10, 20, 30.
  const std::uint8_t values[] = {99, 10, 20, 30, 99};
  // Three values starting at index 1. The 99s on both sides of the track would appear if a frame
  // were clamped to the wrong bound or the start index were ignored.
  const Z3DFullTrack track{3, 1};
  const struct {
    // Converting a NaN, an infinity or a float beyond the integer's range to an integer is
    // undefined in C++, so the sampler has to settle these frames before it makes an index. NaN
    // counts as the first frame.
    float frame;
    std::uint8_t expected;
  } cases[] = {{0, 10},   {1.5f, 20}, {2.99f, 30}, {3, 30}, {1e9f, 30}, {-0.5f, 10}, {-1e9f, 10},
               {std::numeric_limits<float>::quiet_NaN(), 10}, {std::numeric_limits<float>::infinity(), 30}};
  for (const auto& c : cases) EXPECT_EQ(Z3DSampleFull(track, values, c.frame), c.expected) << "frame " << c.frame;
}

TEST_F(Z3DAnimTest, ColoursAndRegistersAreClampedAndRotationsShifted) {
  // Colour: a key of 300 (one key gives its low 8 bits, 44), a ramp past 255, and a register
  // ramp below -1024; a joint rotation of 0x1000 shifted by 2.
  const Bytes colors = fx::anim_colors(
      {{"m", {KeyTrack::constant(300), KeyTrack::hermite({{0, 200, 0}, {10, 400, 0}}),
              KeyTrack::hermite({{0, 0, 0}, {10, -100, 0}}), KeyTrack::none()}}},
      10);
  LoadedAnim color(colors, "test.bpk");
  ASSERT_NE(color.get(), nullptr) << color.error();
  auto* c = color.as<Z3DAnimColorKey>();
  ASSERT_NE(c, nullptr);
  // The channels start at non-zero values, so the zeros expected for blue and alpha must really
  // have been written.
  GXColor out = {1, 2, 3, 4};
  // The getters take their time from mFrame, so it is set before each call. Blue is at about -90
  // here and is held at 0.
  c->mFrame = 8;  // the ramp: 200 + 200 (3 x 0.64 - 2 x 0.512) = 379.2
  c->getColor(0, &out);
  EXPECT_EQ(out.r, 44);
  EXPECT_EQ(out.g, 255);
  EXPECT_EQ(out.b, 0);
  EXPECT_EQ(out.a, 0) << "no keys";
  // The expected 205 also shows that the fraction is dropped; rounding 205.6 would give 206.
  c->mFrame = 1;  // 200 + 200 (0.03 - 0.002) = 205.6
  c->getColor(0, &out);
  EXPECT_EQ(out.g, 205);

  const KeyTrack down = KeyTrack::hermite({{0, 0, 0}, {10, -2000, 0}});
  LoadedAnim reg(fx::anim_tev_regs({{"m", 0, {down, down, KeyTrack::constant(-5), KeyTrack::none()}}}, {}, 10),
                 "test.brk");
  ASSERT_NE(reg.get(), nullptr) << reg.error();
  auto* r = reg.as<Z3DAnimTevReg>();
  GXColorS10 s10 = {};
  // At u = 0.9 the ramp is -2000 x (3 x 0.81 - 2 x 0.729) = -1944, which is held at -1024.
  r->mFrame = 9;
  r->getColorReg(0, &s10);
  EXPECT_EQ(s10.r, -1024);
  EXPECT_EQ(s10.b, -5);
  r->mFrame = 1;  // -2000 x 0.028 = -56
  r->getColorReg(0, &s10);
  EXPECT_EQ(s10.g, -56);

  // Tracks are grouped by axis, each group holding scale, rotation and translation: 0 is the x
  // scale, 1 the x rotation and 4 the y rotation.
  fx::JointTracks joint;
  joint[1] = KeyTrack::constant(0x1000);
  joint[4] = KeyTrack::hermite({{0, 0, 0}, {10, 0x1000, 0}});
  joint[0] = KeyTrack::constant(2);
  // The last argument is the rotation shift: 0x1000 << 2 = 0x4000. One rotation is a constant and
  // the other a ramp at its last key, so both ways of sampling have to apply it.
  LoadedAnim joints(fx::anim_joints({joint}, 10, 2));
  ASSERT_NE(joints.get(), nullptr) << joints.error();
  auto* t = joints.as<Z3DAnimTransformKey>();
  Z3DTransformInfo info;
  t->mFrame = 10;
  t->getTransform(0, info);
  EXPECT_EQ(info.mRotation[0], 0x4000);
  EXPECT_EQ(info.mRotation[1], 0x4000);
  EXPECT_EQ(info.mRotation[2], 0);
  EXPECT_EQ(info.mScale[0], 2.0f);
  EXPECT_EQ(info.mScale[1], 1.0f) << "no keys: scale 1";
  // The file has a single joint, so index 1 is past its end. `info` still holds the scale 2 of
  // joint 0, which the call must overwrite with 1.
  t->getTransform(1, info);
  EXPECT_EQ(info.mScale[0], 1.0f) << "a joint beyond the animation: its default";
}

// ---- Files -----------------------------------------------------------------------------------------------

TEST_F(Z3DAnimTest, EveryTypeLoadsIntoItsClassOnceConverted) {
  // The type tag and the mKind it must load as. Tags in pairs, such as bck1 and bca1, share one
  // kind, so the kind alone does not tell the class.
  struct Expect {
    const char* type;
    std::uint32_t kind;
  } kinds[] = {{"bck1", 0}, {"bca1", 0}, {"bpk1", 1}, {"bpa1", 1}, {"btp1", 2}, {"blk1", 3},
               {"bla1", 3}, {"btk1", 4}, {"brk1", 5}, {"bva1", 6}, {"bxk1", 7}, {"bxa1", 7}};
  const auto files = fx::every_anim_type();
  // The order of the files matters as well as their number: this test and the one for refused
  // tracks pick files by index, such as 4 for the texture pattern and 10 for the vertex colours.
  ASSERT_EQ(files.size(), 12u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].first);
    ASSERT_EQ(files[i].first, kinds[i].type);
    // The image is held here and not in a LoadedAnim because the same bytes are loaded twice.
    AlignedBytes image = z3dtest::alignedCopy(files[i].second);
    const auto length = static_cast<std::uint32_t>(files[i].second.size());
    ZCOErrorText error;
    Z3DAnimation* first = Z3DAnimLoader::load(image.get(), length, "a", &error);
    ASSERT_NE(first, nullptr) << error.text();
    EXPECT_EQ(first->mKind, kinds[i].kind);
    // A snapshot of the bytes after the first load. Swapping is its own inverse, so a second
    // conversion would turn the fields back to file order and make the comparison fail.
    const Bytes once(image.get(), image.get() + length);
    Z3DAnimation* second = Z3DAnimLoader::load(image.get(), length, "a", &error);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Bytes(image.get(), image.get() + length), once) << "converted once";
    EXPECT_EQ(Z3DRead32(image.get()), kZ3DAnimMagic);
    delete first;
    delete second;
  }
  // The twelve classes sample what the files hold.
  LoadedAnim pattern(files[4].second);
  auto* p = pattern.as<Z3DAnimTexPattern>();
  std::uint16_t texture = 9;
  p->mFrame = 1.5f;
  p->getTexNo(0, &texture);
  EXPECT_EQ(texture, 1);
  LoadedAnim cluster(files[6].second);
  cluster.get()->mFrame = 1;
  EXPECT_EQ(cluster.as<Z3DAnimClusterFull>()->getWeight(0), 0.75f);
  LoadedAnim vtx(files[10].second);
  auto* v = vtx.as<Z3DAnimVtxColorKey>();
  EXPECT_EQ(v->mLists[0][0].mCount, 2);
  EXPECT_EQ(v->mLists[0][0].mIndices[1], 2);
  EXPECT_NE(v->mLists[1], nullptr) << "an empty set still has an array";
}

TEST_F(Z3DAnimTest, FilesWithoutBlocksGiveEmptyObjectsAndOnlyListedBlocksAreRead) {
  Bytes none = fx::anim_colors({{"m", {KeyTrack::constant(1), KeyTrack::none(), KeyTrack::none(), KeyTrack::none()}}}, 3);
  // The header's block count is at 0x0C. With 0 there, the PAK1 block is still in the bytes but no
  // longer listed, so its tag must stay as written.
  fx::put_be32(none, 0x0C, 0);
  LoadedAnim empty(none);
  ASSERT_NE(empty.get(), nullptr) << empty.error();
  EXPECT_EQ(empty.as<Z3DAnimColorKey>()->mTracks, nullptr);
  EXPECT_EQ(empty.as<Z3DAnimColorKey>()->mEntries.mCount, 0);
  EXPECT_EQ(0, std::memcmp(empty.image() + 0x20, "PAK1", 4)) << "blocks not converted";

  // Sixteen blocks are listed at most: a 17th is neither converted nor read, even when its tag
  // reads as a known one in host order.
  const Bytes colors = fx::anim_colors({{"m", {KeyTrack::constant(7), KeyTrack::none(), KeyTrack::none(), KeyTrack::none()}}}, 3);
  // Everything after the 0x20-byte header is the one block, which is then moved to the 17th place.
  // Its tag is written backwards, so that a little-endian read without conversion would take it
  // for PAK1.
  Bytes block(colors.begin() + 0x20, colors.end());
  std::memcpy(block.data(), "1KAP", 4);
  std::vector<Bytes> blocks(16, Bytes(32, 0));
  // The sixteen fillers carry a tag the loader has no reader for and their size of 32 at offset 4,
  // which lets the walk step over each to the next.
  for (Bytes& b : blocks) {
    std::memcpy(b.data(), "XPLN", 4);
    fx::put_be32(b, 4, 32);
  }
  blocks.push_back(block);
  LoadedAnim late(fx::container("Z3D1", "bpk1", blocks));
  ASSERT_NE(late.get(), nullptr) << late.error();
  EXPECT_EQ(late.as<Z3DAnimColorKey>()->mEntries.mCount, 0);
  // The 17th block begins after the header and sixteen blocks of 32 bytes. If it had been
  // converted, its tag would read PAK1 here.
  EXPECT_EQ(0, std::memcmp(late.image() + 0x20 + 16 * 32, "1KAP", 4));
}

TEST_F(Z3DAnimTest, TracksOutsideTheirTablesAreRefused) {
  using Damage = void (*)(Bytes&);
  // Each damage function patches big-endian file bytes before loading. The first block begins at
  // 0x20 and its table offsets count from there, so 0x20 plus the value of a field is where that
  // table lies in the file.
  struct Case {
    const char* name;
    Bytes file;
    Damage damage;
    const char* expected;
  } cases[] = {
      {"a key past the values", fx::anim_joints({fx::JointTracks{}}, 10),
       [](Bytes& f) { fx::put_be16(f, 0x20 + fx::get_be32(f, 0x20 + 0x14), 3); }, "a joint track 0 reads values"},
      {"more joints than records", fx::anim_joints({fx::JointTracks{}}, 10),
       [](Bytes& f) { fx::put_be16(f, 0x20 + 0x0C, 40); }, "the joint records holds"},
      {"a full track without values", fx::every_anim_type()[1].second,
       [](Bytes& f) { fx::put_be16(f, 0x20 + fx::get_be32(f, 0x20 + 0x14), 0); }, "has no values"},
      {"a vertex list past the pool", fx::every_anim_type()[10].second,
       [](Bytes& f) { fx::put_be16(f, 0x20 + fx::get_be32(f, 0x20 + 0x20), 9); }, "vertex list 0 of set 0"},
      {"a table outside the block", fx::every_anim_type()[4].second,
       [](Bytes& f) { fx::put_be32(f, 0x20 + 0x14, 0x7FFF0); }, "lies outside the block"},
  };
  // The case is taken by non-const reference because the damage is done to its own file bytes.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage(c.file);
    LoadedAnim anim(c.file, "walk.bck");
    EXPECT_EQ(anim.get(), nullptr);
    // The message must begin with the name handed to the loader, so a refusal can be traced to its
    // file.
    EXPECT_NE(std::string(anim.error()).find("walk.bck: "), std::string::npos) << anim.error();
    EXPECT_NE(std::string(anim.error()).find(c.expected), std::string::npos) << anim.error();
  }
}

// ---- Materials ---------------------------------------------------------------------------------------------

class Z3DMaterialAnimTest : public Z3DAnimTest {
 protected:
  void SetUp() override {
    Z3DAnimTest::SetUp();
    // Two stages: a TEV block kind with registers and two textures.
    fx::ModelSpec spec = fx::textured_lit_cube();
    spec.materials.tables.tevStageCounts = {2};
    // Copying the record gives the model two materials, "body" at index 0 and "eyes" at index 1.
    // The tests below rely on these indices.
    spec.materials.records.push_back(spec.materials.records[0]);
    spec.materials.names = {"body", "eyes"};
    mModel = std::make_unique<LoadedModel>(fx::model_file(spec), 0);
    ASSERT_NE(mModel->get(), nullptr) << mModel->error();
  }
  Z3DModelResource& model() { return *mModel->get(); }
  std::unique_ptr<LoadedModel> mModel;
};

TEST_F(Z3DMaterialAnimTest, BindingLooksUpNamesAndTevRegistersBindByName) {
  const KeyTrack one = KeyTrack::constant(1);
  // "eyes" is material 1. The model has no "tail", and a name without a match gets 0xFFFF, not an
  // error.
  LoadedAnim color(fx::anim_colors({{"eyes", {one, one, one, one}}, {"tail", {one, one, one, one}}}, 1));
  auto* c = color.as<Z3DAnimColor>();
  c->bindMaterials(model());
  EXPECT_EQ(c->mEntries.mMaterialIndex[0], 1);
  EXPECT_EQ(c->mEntries.mMaterialIndex[1], 0xFFFF);

  // Colour registers and konst registers are two lists with names of their own, so each must be
  // bound to its own material.
  LoadedAnim reg(fx::anim_tev_regs({{"body", 1, {one, one, one, one}}}, {{"eyes", 2, {one, one, one, one}}}, 1));
  auto* r = reg.as<Z3DAnimTevReg>();
  ASSERT_NE(r, nullptr) << reg.error();
  r->bindMaterials(model());
  EXPECT_EQ(r->mRegisters.mMaterialIndex[0], 0);
  EXPECT_EQ(r->mKonsts.mMaterialIndex[0], 1);

  Z3DMaterialAnimator animator;
  // Only material 0 gets an animator. The attach call returns true to say that some material had
  // none, yet it still links those that do.
  model().mMaterials[0]->mAnimator = &animator;
  // The links are supplied by the caller, one per entry, and the animator keeps pointers to them.
  // They must last until the detach below.
  Z3DTevRegLink colors[1], konsts[1];
  EXPECT_TRUE(model().attachTevRegAnim(r, colors, konsts)) << "material 1 has no animator";
  EXPECT_EQ(animator.mTevColor[1], &colors[0]);
  r->mFrame = 0;
  // calc() samples at the animation's current mFrame and writes the result into the material's TEV
  // block, where it is read back.
  animator.calc(model().mMaterials[0]);
  const GXColorS10* set = model().mMaterials[0]->mTevBlock->getTevColor(1);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->r, 1);
  model().detachTevRegAnim(r);
  EXPECT_EQ(animator.mTevColor[1], nullptr);
  // The animator is local to this test while the model belongs to the fixture and outlives it, so
  // the pointer is taken back here.
  model().mMaterials[0]->mAnimator = nullptr;
}

// Binding must not write into the file: an index table laid over the tracks it indexes would
// turn them into counts and offsets past the value tables.
TEST_F(Z3DMaterialAnimTest, BindingLeavesTablesThatShareTheIndexTablesBytesAlone) {
  const std::array<KeyTrack, 4> rgba = {KeyTrack::constant(10), KeyTrack::constant(20), KeyTrack::constant(30),
                                        KeyTrack::constant(40)};
  // indexField and sharedField are positions in the block of two table offsets; the first is
  // overwritten with the second.
  struct Case {
    const char* name;
    Bytes file;
    std::uint32_t indexField, sharedField;
  } cases[] = {
      {"colour index over the tracks", fx::anim_colors({{"tail", rgba}, {"fin", rgba}}, 1), 0x1C, 0x18},
      {"colour index over the names", fx::anim_colors({{"eyes", rgba}, {"fin", rgba}}, 1), 0x1C, 0x20},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both offsets now name the same bytes, so an index written into the file during binding would
    // land in the tracks or the names.
    fx::put_be32(c.file, 0x20 + c.indexField, fx::get_be32(c.file, 0x20 + c.sharedField));
    LoadedAnim color(c.file, "fins.bpk");
    auto* a = color.as<Z3DAnimColor>();
    ASSERT_NE(a, nullptr) << color.error();
    // Taken after loading, since conversion itself changes the bytes. From here on binding must
    // leave them alone.
    const Bytes converted(color.image(), color.image() + c.file.size());
    a->bindMaterials(model());
    // The second bind has to look the names up again, so it would suffer from anything the first
    // had written over them.
    a->bindMaterials(model());
    EXPECT_EQ(Bytes(color.image(), color.image() + c.file.size()), converted);
    for (std::uint16_t e = 0; e < 2; ++e) {
      GXColor out = {};
      a->mFrame = 0;
      a->getColor(e, &out);
      // Both entries hold the same constants, so a damaged track in either one shows up as a
      // different colour.
      EXPECT_EQ((std::array<int, 4>{out.r, out.g, out.b, out.a}), (std::array<int, 4>{10, 20, 30, 40})) << e;
    }
  }
}

TEST_F(Z3DMaterialAnimTest, AttachedAnimationsDriveTheirMaterials) {
  const KeyTrack red = KeyTrack::hermite({{0, 0, 0}, {10, 200, 0}});
  const KeyTrack full = KeyTrack::constant(255);
  LoadedAnim color(fx::anim_colors({{"eyes", {red, full, full, full}}}, 10));
  auto* c = color.as<Z3DAnimColor>();
  // Binding comes before attaching, because attaching reaches the materials through the indices
  // that binding finds.
  c->bindMaterials(model());
  Z3DMaterialAnimator animator;
  EXPECT_TRUE(model().attachColorAnimNew(c)) << "no animator yet";
  model().mMaterials[1]->mAnimator = &animator;
  EXPECT_FALSE(model().attachColorAnimNew(c));
  ASSERT_NE(animator.mColor[0], nullptr);
  c->mFrame = 10;
  animator.calc(model().mMaterials[1]);
  EXPECT_EQ(model().mMaterials[1]->mChannelBlock->getMatColor(0)->r, 200);
  // attachColorAnimNew allocates the links itself and leaves them to the caller. They are released
  // through the slot while it still points at them, as detaching sets it to null.
  delete[] animator.mColor[0];
  model().detachColorAnim(c);
  EXPECT_EQ(animator.mColor[0], nullptr);

  // The entry drives texture slot 1 of "eyes" with one texture number per frame: 5 at frame 0 and
  // 6 at frame 1.
  LoadedAnim pattern(fx::anim_patterns({{"eyes", 1, {{5, 6}}}}, 2));
  auto* p = pattern.as<Z3DAnimTexPattern>();
  p->bindMaterials(model());
  Z3DTexPatternLink links[1];
  model().attachTexPatternAnim(p, links);
  EXPECT_EQ(animator.mTexNo[1], &links[0]);
  p->mFrame = 1;
  animator.calc(model().mMaterials[1]);
  EXPECT_EQ(model().mMaterials[1]->mTevBlock->getTexNo(1), 6);
  model().detachTexPatternAnim(p);
  EXPECT_EQ(animator.mTexNo[1], nullptr);
  model().mMaterials[1]->mAnimator = nullptr;
}

TEST_F(Z3DMaterialAnimTest, TextureSRTMakesMissingMatricesAndNeedsThreeTracks) {
  // The entry names material "body", texture matrix 2 and the centre of the transform.
  fx::SRTEntry entry{"body", 2, {0.25f, 0.75f, 0}, {}};
  entry.tracks[0] = KeyTrack::constant(2);                                  // scale s
  // The tracks follow the same order by axis as a joint's, so 5 is the translation of the second
  // axis and 7 the rotation of the third.
  entry.tracks[7] = KeyTrack::hermite({{0, 0, 0}, {10, 0x4000, 0}});       // rotation
  entry.tracks[5] = KeyTrack::constant(0.5f);                               // translation t
  Bytes file = fx::anim_tex_srt({entry}, {}, 10);
  LoadedAnim srt(file, "test.btk");
  auto* s = srt.as<Z3DAnimTexSRT>();
  ASSERT_NE(s, nullptr) << srt.error();
  EXPECT_EQ(s->mSets[1].mEntries.mNames, nullptr) << "no second set";
  s->bindMaterials(model());
  // With the flag at 1, attaching must set the matrix's mode to 0x80, which is checked below.
  s->mModeFlag = 1;
  Z3DMaterialAnimator animator;
  Z3DMaterial& m = *model().mMaterials[0];
  m.mAnimator = &animator;
  // The rest depends on the material starting without this matrix: only then does attaching have
  // to create it and point the coordinate at it.
  ASSERT_EQ(m.mTexCoordBlock->getTexMatrix(2), nullptr);
  EXPECT_FALSE(model().attachTexSRTAnim(s));
  Z3DTexMatrix* matrix = m.mTexCoordBlock->getTexMatrix(2);
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(m.mTexCoordBlock->getTexCoord(2)->mMatrix, 36) << "GX texture matrix 30 + 3 x 2";
  EXPECT_EQ(matrix->mInfo.mMode, 0x80);
  EXPECT_EQ(matrix->mInfo.mCenter[1], 0.75f);
  s->mFrame = 10;
  animator.calc(&m);
  EXPECT_EQ(matrix->mInfo.mSRT.mScaleS, 2.0f);
  // The t scale has no keys, so it falls back to 1 and not to 0, which would flatten the texture
  // coordinate.
  EXPECT_EQ(matrix->mInfo.mSRT.mScaleT, 1.0f);
  EXPECT_EQ(matrix->mInfo.mSRT.mRotation, 0x4000);
  EXPECT_EQ(matrix->mInfo.mSRT.mTransT, 0.5f);
  // As with the colour links, attaching allocated this array, and it is freed before the detach
  // clears the slot.
  delete[] animator.mTexMatrix[2];
  model().detachTexSRTAnim(s);
  EXPECT_EQ(animator.mTexMatrix[2], nullptr);

  // Two tracks make no entry: nothing changes.
  s->mSets[0].mEntries.mCount = 0;
  // An entry takes three tracks, for s, t and the third axis, so 2 / 3 leaves none. The entry
  // count was set to 0 to agree.
  s->mSets[0].mTrackCount = 2;
  EXPECT_FALSE(model().attachTexSRTAnim(s));
  EXPECT_EQ(animator.mTexMatrix[2], nullptr);
  m.mAnimator = nullptr;

  LoadedAnim two(fx::anim_tex_srt({entry}, {entry}, 10));
  ASSERT_NE(two.get(), nullptr) << two.error();
  EXPECT_NE(two.as<Z3DAnimTexSRT>()->mSets[1].mEntries.mNames, nullptr);
}

// ---- Deformers ----------------------------------------------------------------------------------------------

TEST_F(Z3DAnimTest, SkinMapsFollowTheDisplayListAndDeformPositions) {
  LoadedModel model(fx::model_file(fx::two_joint_strip()), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  Instance instance(model.get());
  // Angles are 16-bit with 0x10000 as a full turn, so 0x4000 is 90 degrees.
  model->mJoints[1]->mTransform.mRotation[2] = 0x4000;
  Z3DSkinDeformer skin;
  // Setting the deformer builds its maps from the model's display lists and raises both flag bits.
  // Passing null further down clears them.
  instance.setSkinDeformer(&skin);
  EXPECT_EQ(instance.mFlags & 0xC, 0xCu);
  // Rows by vertex: 0, 0 on joint 0 (draw 0); 2, 3 the envelope (draw 2); 4, 5 joint 1 (draw 1).
  EXPECT_EQ(std::vector<std::uint16_t>(skin.mPositionMap, skin.mPositionMap + 6),
            (std::vector<std::uint16_t>{0, 0, 2, 2, 1, 1}));
  instance.calcJoints();
  const auto* out = static_cast<const float*>(instance.mVertexBuffer.mCurrentPositions);
  // The result has to go to the instance's own buffer, since the model's array is shared and must
  // keep the rest pose.
  ASSERT_NE(out, model->mVertexData.mArrays[0]);
  // Joint 1 turned a quarter about z: its vertex (-0.5, 1) goes to (0, 1) + (-1, -0.5).
  EXPECT_NEAR(out[3 * 4 + 0], -1.0f, 1e-6);
  EXPECT_NEAR(out[3 * 4 + 1], 0.5f, 1e-6);
  // The envelope half and half: (-0.5, 1) from joint 0 and (0, 0.5) from joint 1.
  EXPECT_NEAR(out[3 * 2 + 0], -0.25f, 1e-6);
  // Envelope vertices are stored in model space. Relative to joint 1 at height 1, (-0.5, 1) is
  // (-0.5, 0), which turns to (0, -0.5) and returns as (0, 0.5). Averaged with the unmoved (-0.5,
  // 1) this gives (-0.25, 0.75).
  EXPECT_NEAR(out[3 * 2 + 1], 0.75f, 1e-6);
  EXPECT_EQ(out[0], -0.5f);
  instance.calcView();
  // The shape packet takes up the deformed array in calcView, so calcJoints has to come first.
  EXPECT_EQ(instance.mShapePackets[0].mPositions, out);
  EXPECT_EQ(model->mShapes[0]->mFlags & 0x1C, 0x14u) << "deformed positions take the view matrix; no normals";

  instance.setSkinDeformer(nullptr);
  EXPECT_EQ(instance.mFlags & 0xC, 0u);
  // Both steps run again after the removal: only then does the packet point back at the model's
  // own positions.
  instance.calcJoints();
  instance.calcView();
  EXPECT_EQ(instance.mShapePackets[0].mPositions, model->mVertexData.mArrays[0]);
}

// The benchmark's chain: at rest every row lands at its height in model space, joint rows at the
// joint's height and envelope rows halfway between.
TEST_F(Z3DAnimTest, ASkinnedChainAtRestKeepsItsRowsInModelSpace) {
  LoadedModel model(fx::model_file(fx::skinned_chain(3)), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  Instance instance(model.get());
  Z3DSkinDeformer skin;
  instance.setSkinDeformer(&skin);
  instance.calcJoints();
  const auto* out = static_cast<const float*>(instance.mVertexBuffer.mCurrentPositions);
  // The three joint rows come first, followed by the two envelope rows, so the heights do not rise
  // from row to row.
  const float heights[5] = {0, 1, 2, 0.5f, 1.5f};
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    // A row is two vertices of three floats, at x = -0.5 and x = 0.5, hence the stride of 6 and
    // the second vertex at + 3.
    EXPECT_NEAR(out[6 * row + 0], -0.5f, 1e-6);
    EXPECT_NEAR(out[6 * row + 1], heights[row], 1e-6);
    EXPECT_NEAR(out[6 * row + 3], 0.5f, 1e-6);
    EXPECT_NEAR(out[6 * row + 4], heights[row], 1e-6);
  }
}

TEST_F(Z3DAnimTest, SkinMapsStopAtOtherCommandsAndIgnoreIndicesBeyondTheMap) {
  struct Case {
    const char* name;
    std::uint8_t command;
    std::uint16_t badIndex;
    // Positions the walk never reaches keep 0. Triangles stop it at the first command, so the
    // whole map is 0; an index of 60000 is skipped, so only position 5 stays 0.
    std::vector<std::uint16_t> map;
  } cases[] = {
      {"triangles end the walk", 0x90, 5, {0, 0, 0, 0, 0, 0}},
      {"an index beyond the positions", 0x98, 60000, {0, 0, 2, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::ModelSpec spec = fx::two_joint_strip();
    Bytes& list = spec.shapes[0].groups[0].displayList;
    // A display list starts with the command byte and a 16-bit vertex count. A vertex here is a
    // matrix index byte and a 16-bit position index, so the position of vertex 5 is at 3 + 5 x 3 +
    // 1 = 19.
    list[0] = c.command;
    fx::put_be16(list, 3 + 5 * 3 + 1, c.badIndex);  // the last vertex's position
    LoadedModel model(fx::model_file(spec), 0);
    ASSERT_NE(model.get(), nullptr) << model.error();
    Z3DSkinDeformer skin;
    skin.initMaps(model.get());
    EXPECT_EQ(std::vector<std::uint16_t>(skin.mPositionMap, skin.mPositionMap + 6), c.map);
  }
}

// The maps stay those of the first model; an instance of a model with fewer positions has its
// own positions deformed and nothing past them.
TEST_F(Z3DAnimTest, ASkinDeformerGivenToASmallerModelStaysInsideItsPositions) {
  LoadedModel big(fx::model_file(fx::two_joint_strip()), 0);
  fx::ModelSpec spec = fx::two_joint_strip();
  // Four positions of three floats, 12 bytes each, where the full strip has six.
  spec.vertex.arrays[0].resize(4 * 12);
  LoadedModel small(fx::model_file(spec), 0);
  ASSERT_NE(big.get(), nullptr) << big.error();
  ASSERT_NE(small.get(), nullptr) << small.error();
  ASSERT_EQ(small->mVertexData.mPositionCount, 4u);
  Z3DSkinDeformer skin;
  Instance first(big.get()), second(small.get());
  // The first model fixes the size of the maps at six rows. Setting the same deformer on the
  // second instance keeps them, two rows more than that model has positions.
  first.setSkinDeformer(&skin);
  second.setSkinDeformer(&skin);
  // Room for six positions behind the instance's copies, to see what is written past four.
  Z3DVertexBuffer& vb = second.mVertexBuffer;
  // The instance's own buffers are remembered so that they can be put back before it is destroyed.
  void* const owned[2] = {vb.mTransformedPositions[0], vb.mTransformedPositions[1]};
  alignas(32) float copies[2][18];
  // Each copy has 18 floats, room for six positions. The value 99 occurs in none of the positions,
  // so whatever still holds it was not written.
  for (auto& copy : copies) std::fill(std::begin(copy), std::end(copy), 99.0f);
  vb.mTransformedPositions[0] = copies[0];
  vb.mTransformedPositions[1] = copies[1];
  second.calcJoints();
  // The buffers go back before the next check, because a failing ASSERT returns at once and would
  // leave the instance holding pointers to this stack frame.
  vb.mTransformedPositions[0] = owned[0];
  vb.mTransformedPositions[1] = owned[1];
  ASSERT_EQ(vb.mCurrentPositions, copies[1]);
  // The current positions still point into `copies`, so they are set back as well.
  vb.resetCurrent();
  // Positions 0 to 3 at rest: rows y = 0 (joint 0) and y = 1 (the envelope) stay where they are.
  const auto* own = static_cast<const float*>(small->mVertexData.mArrays[0]);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(copies[1][i], own[i]) << i;
  // Floats 12 to 17 are positions 4 and 5, which the maps know but this model lacks.
  for (int i = 12; i < 18; ++i) EXPECT_EQ(copies[1][i], 99.0f) << i;
}

TEST_F(Z3DAnimTest, ClustersBlendNormalizedWeightsAndSmoothNormalsByAngle) {
  // One cluster of two keys over positions 0 and 1 of a model with float positions and normals.
  fx::ModelSpec spec;
  spec.hasMaterials = false;
  spec.vertex.formats = {{9, 1, 4}, {10, 0, 4}};
  spec.vertex.arrays[0] = fx::f32s(std::vector<float>(6, 0));
  spec.vertex.arrays[1] = fx::f32s(std::vector<float>(6, 0));
  LoadedModel model(fx::model_file(spec), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  Instance instance(model.get());
  alignas(32) float positions[2][6] = {}, normals[2][6] = {};
  instance.mVertexBuffer.mPositions[1] = positions[0];
  instance.mVertexBuffer.mNormals[1] = normals[0];
  const float table[] = {2, 0, 0, 0, 4, 0};  // entries 0 and 1
  const float normalTable[] = {1, 0, 0, 0, 1, 0};
  const std::uint16_t affected[] = {0, 1};
  // The low bits pick an entry of the position table and the flag bit 0x4000 negates its y. Entry
  // 1, (0, 4, 0), is therefore read as (0, -4, 0).
  const std::uint16_t key0Positions[] = {0, 0x4000 | 1}, key1Positions[] = {1, 0};
  const std::uint16_t key0Normals[] = {0, 0}, key1Normals[] = {1, 1};
  Z3DClusterKey keys[3] = {{key0Positions, key0Normals}, {key1Positions, key1Normals}, {}};
  const std::uint16_t members[] = {0, 1}, targets[] = {0, 0xFFFF};
  Z3DNormalGroup group = {2, members, targets};
  Z3DClusterDeformer deformer;
  // Work space lent to the deformer: one weight per key and three floats for each of the two
  // cluster normals.
  float weights[2], scratch[6];
  deformer.mWeights = weights;
  deformer.mNormals = scratch;
  Z3DCluster cluster = {90, 45, 1, 2, 2, 2, 1, affected, &group, &deformer};
  Z3DDeformData data;
  data.mClusterCount = 1;
  data.mClusters = &cluster;
  data.mKeys = keys;
  data.mPositionTable = table;
  data.mNormalTable = normalTable;
  deformer.mData = &data;
  // Weights 1.5 and 0.5 sum to 2 and are halved: 0.75 and 0.25.
  LoadedAnim weightsAnim(fx::anim_clusters({KeyTrack::constant(1.5f), KeyTrack::constant(0.5f)}, 1));
  // The data hands the animation on to its deformer, as the null call at the end shows when it
  // clears the deformer's mAnim.
  data.setAnimation(weightsAnim.as<Z3DAnimCluster>());
  instance.mDeformData = &data;
  // Clusters are blended as part of calcJoints, which finds them through the mDeformData set just
  // before. The normalised weights are left in the lent array.
  instance.calcJoints();
  EXPECT_FLOAT_EQ(weights[0], 0.75f);
  EXPECT_FLOAT_EQ(weights[1], 0.25f);
  const auto* p = static_cast<const float*>(instance.mVertexBuffer.mCurrentPositions);
  ASSERT_EQ(p, positions[0]);
  // Position 0: 0.75 x (2,0,0) + 0.25 x (0,4,0); position 1: 0.75 x (0,-4,0) (entry 1, y negated) +
  // 0.25 x (2,0,0).
  EXPECT_FLOAT_EQ(p[0], 1.5f);
  EXPECT_FLOAT_EQ(p[1], 1.0f);
  EXPECT_FLOAT_EQ(p[3], 0.5f);
  EXPECT_FLOAT_EQ(p[4], -3.0f);
  // Both cluster normals are (0.75, 0.25, 0) normalised: the angle to their mean is 0, at most the
  // minimum, so the target takes the mean.
  const float n = 1.0f / std::sqrt(0.75f * 0.75f + 0.25f * 0.25f);
  // The blend (0.75, 0.25, 0) has length sqrt(0.625), about 0.79, so the expected normal is
  // roughly (0.949, 0.316, 0).
  EXPECT_FLOAT_EQ(normals[0][0], 0.75f * n);
  EXPECT_FLOAT_EQ(normals[0][1], 0.25f * n);
  data.setAnimation(nullptr);
  EXPECT_EQ(deformer.mAnim, nullptr);
}

}  // namespace
