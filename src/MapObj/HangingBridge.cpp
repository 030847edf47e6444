/*
 * Builds the rope bridge of two areas out of separate board objects and draws its ropes and posts,
 * and also runs a single board swinging on two ropes. The bridge's build takes a setup by area and
 * region, makes the boards, fixes their rest poses and links each to its neighbours. From then on
 * each board moves itself: the hero's weight becomes downward speed, shared with up to two boards
 * on each side, and a damped spring pulls back. The boards leave their rope points for the bridge,
 * which reads them on the drawing pass. The swing board shares the bridge's rope texture and GX
 * state but keeps its own pendulum.
 */
#include "MapObj/HangingBridge.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/GXConstants.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zsound/ZSISoundHandle.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/region.h"
#include "port/route.h"

namespace {

constexpr char kBoardName[] = "HangingBridgeBoard";
constexpr char kOtherBoardName[] = "RedazHangingBridgeBoard";
constexpr std::uint8_t kValleyArea = 8;
constexpr std::uint8_t kHighArea = 13;

// A null name is traced with length 0, because strlen must not be given null.
void trace(const char* what, const char* name, const Vec& at) {
  port::trace_object("mapobj8", what, reinterpret_cast<const std::uint8_t*>(name),
                     name != nullptr ? std::strlen(name) : 0, {at.x, at.y, at.z});
}

// The first column of a map object's model matrix (of its angles without a model).
Vec modelXAxis(const MapObjBase& object) {
  if (object.mAnmModel != nullptr && object.mAnmModel->mModel != nullptr) {
    const Mtx& m = object.mAnmModel->mModel->mBaseMatrix;
    return {m[0][0], m[1][0], m[2][0]};
  }
  Mtx rotation;
  makeRotMtxDeg(rotation, object.mRotation.x, object.mRotation.y, object.mRotation.z);
  return {rotation[0][0], rotation[1][0], rotation[2][0]};
}

// Position first, then texture coordinate: the order in which GX expects the attributes that
// setRenderState describes.
void vertex(float x, float y, float z, float s, float t) {
  GXVtxPos3f32(x, y, z);
  GXVtxTex2f32(s, t);
}

}  // namespace

// The caller owns the texture it gets, as the destructors of the bridge and the swing board show.
// Without a manager the result is null.
ZTLTexture* makeRopeTexture() {
  MapObjManager* manager = MapObjManager::current();
  return makeRopeTexture(manager != nullptr ? manager->mBridgeRope : nullptr);
}

ZTLTexture* makeRopeTexture(void* image) {
  if (image == nullptr) return nullptr;
  auto* texture = new (std::nothrow) ZTLTexture();
  const std::uint32_t size = ZCOFileLoader::getResourceSize(image, nullptr);
  // A size of 0xFFFFFFFF from the loader is handed to setImage as 0. If the image is refused the
  // texture is deleted, so callers see either a usable texture or null.
  if (texture != nullptr && !texture->setImage(image, size == 0xFFFFFFFF ? 0 : size)) {
    delete texture;
    texture = nullptr;
  }
  return texture;
}

// Rest poses by board index, in order of rising z. The row count has to match the board count of
// the setup, since build reads row i for board i. The deck sinks to -1090 and climbs again to
// -800.
const BridgeBoardRest kArea8BoardRest[kArea8Boards] = {
    {-130, 11965, 30}, {-275, 12225, 29}, {-415, 12490, 28},  {-540, 12760, 26},  {-660, 13035, 24},
    {-770, 13315, 22}, {-875, 13595, 20}, {-960, 13895, 12},  {-1020, 14190, 8},  {-1060, 14490, 4},
    {-1090, 14790, 2}, {-1090, 15090, 0}, {-1080, 15395, -4}, {-1040, 15695, -6}, {-995, 15990, -8},
    {-945, 16285, -8}, {-900, 16580, -8}, {-855, 16880, -8},  {-800, 17175, -10},
};

// start and end are the line the boards are spread along; drawStart and drawEnd are where the
// ropes are tied, and build switches to them once the boards stand. An area other than these two
// keeps the struct's defaults.
HangingBridgeSetup hangingBridgeSetup(std::uint8_t area, bool japanese) {
  HangingBridgeSetup s;
  if (area == kValleyArea) {
    s.boards = kArea8Boards;
    s.start = {0.0f, 0.0f, 11356.0f};
    s.end = {0.0f, -750.0f, 17743.0f};
    s.ropeHeight = 1000.0f;
    s.halfWidth = 315.0f;
    s.nearPush = 1.0f;
    s.farPush = 0.5f;
    s.rotation = {15.0f, 0.0f, 0.0f};
    s.drawStart = s.start;
    s.drawEnd = s.end;
    // Moves only the far rope end, from z 17743 to 17623; the boards keep their places.
    if (!japanese) s.drawEnd.z -= 120.0f;
  } else if (area == kHighArea) {
    s.boards = 14;
    s.start = {1550.0f, 2980.0f, -9410.0f};
    s.end = {3570.0f, 2455.0f, -9410.0f};
    s.ropeHeight = japanese ? 200.0f : 150.0f;
    s.halfWidth = japanese ? 150.0f : 160.0f;
    s.nearPush = 0.8f;
    s.farPush = 0.5f;
    s.rotation = {15.0f, 90.0f, 0.0f};
    if (japanese) {
      s.drawStart = {1350.0f, 2980.0f, -9410.0f};
      s.drawEnd = {3650.0f, 2455.0f, -9410.0f};
    } else {
      // The rope height is taken off here because draw adds it again for the upper rope: 3201.477
      // - 150 = 3051.477, and the upper rope starts at 3201.477.
      s.drawStart = {1436.32f, 3201.477f - s.ropeHeight, -9417.205f};
      s.drawEnd = {3656.32f, 2631.477f - s.ropeHeight, -9417.205f};
      s.lowered = true;
    }
  }
  return s;
}

// ---- Boards ---------------------------------------------------------------------------------------

void HangingBridgeBoard::initMapObj() {
  // The base runs first, so the gains set below are the ones that remain.
  LeanBlock::initMapObj();
  mLeanGain = 0.01f;
  mReturnGain = 0.02f;
  mLeanScale = 0.08f;
}

// Takes the present position, angles and scale as the rest pose, so the placement has to be final
// before the call. Row 1, column 3 of the rest matrix is the height that stepSpring pulls back to.
void HangingBridgeBoard::reset() {
  makeSRTMtx(mRestMtx, mPosition.x, mPosition.y, mPosition.z, mRotation.x, mRotation.y, mRotation.z, mScale.x,
             mScale.y, mScale.z);
  captureBaseMtx();
  mBobSpeed = 0.0f;
  mPosition.y = mRestMtx[1][3];
}

// A positive p adds downward speed. With shares of 0.8 and 0.5, a push of 2 gives this board -2,
// its direct neighbours -1.6 and the next ones -1. At the ends the missing neighbours are skipped,
// and a board without a bridge moves alone.
void HangingBridgeBoard::push(float p) {
  const float nearShare = mBridge != nullptr ? mBridge->mNearPush : 0.0f;
  const float farShare = mBridge != nullptr ? mBridge->mFarPush : 0.0f;
  mBobSpeed -= p;
  if (mPrev != nullptr) {
    mPrev->mBobSpeed -= p * nearShare;
    if (mPrev2 != nullptr) mPrev2->mBobSpeed -= p * farShare;
  }
  if (mNext != nullptr) {
    mNext->mBobSpeed -= p * nearShare;
    if (mNext2 != nullptr) mNext2->mBobSpeed -= p * farShare;
  }
}

// Moves with the old speed first, then works out the new speed from the new height. A board at
// rest height with speed 0 stays exactly still; below rest height the first term is positive and
// lifts it.
void HangingBridgeBoard::stepSpring() {
  mPosition.y += mBobSpeed;
  mBobSpeed = ((mRestMtx[1][3] - mPosition.y) * kSpring + mBobSpeed) * kDamping;
}

// Left is against the board's own x axis and right is along it. The axis comes from the model
// matrix, so the rope points tilt with a leaning board.
void HangingBridgeBoard::updateRopePoints() {
  const Vec a = modelXAxis(*this);
  const float w = mBridge != nullptr ? mBridge->mHalfWidth : 0.0f;
  mLeftRope = {mPosition.x - a.x * w, mPosition.y - a.y * w + kRopeRaise, mPosition.z - a.z * w};
  mRightRope = {mPosition.x + a.x * w, mPosition.y + a.y * w + kRopeRaise, mPosition.z + a.z * w};
}

// The order matters: the lean sets the matrix, the pushes change the speed, the spring moves the
// board, and only then are the rope points taken, so that they match the final height. A neighbour
// that has already run in this pass takes up its share on its next one.
void HangingBridgeBoard::executeState() {
  LeanBlock::executeState();
  const bool on = isPlayerOnObj(*this);
  if (on != mHeroOn) trace(on ? "board-on" : "board-off", mName, mPosition);
  mHeroOn = on;
  if (on) push(kHeroPush);
  // The ridden creature's push comes on top of the hero's own.
  if (on && isPlayerRidingTarbo()) push(kCreaturePush);
  stepSpring();
  updateRopePoints();
  // Serves the trace alone; the search for the board's index is skipped while the family is off or
  // the board has no speed.
  if (mBobSpeed != 0.0f && port::trace_family_on("mapobj8")) {
    std::int32_t index = -1;
    for (std::int32_t i = 0; mBridge != nullptr && i < mBridge->mBoardCount; ++i)
      if (mBridge->mBoards[i] == this) index = i;
    port::trace_family("mapobj8", "board %d y %.9g rest %.9g speed %.9g on %d", static_cast<int>(index),
                       static_cast<double>(mPosition.y), static_cast<double>(mRestMtx[1][3]),
                       static_cast<double>(mBobSpeed), on ? 1 : 0);
  }
}

// ---- The bridge -----------------------------------------------------------------------------------

float HangingBridge::sRopeHeight = 0.0f;

// Half a sine wave over one span between boards: 0 at step 0 and deepest in the middle. The span's
// far end needs no entry, because it is step 0 of the next span.
HangingBridge::HangingBridge(const char* name) : TViewObj(name) {
  for (std::int32_t i = 0; i < kSagSteps; ++i)
    mSag[i] = kSagDepth * std::sin(3.14f * static_cast<float>(i) / static_cast<float>(kSagSteps));
}

// Deletes the array of pointers and the rope texture; the boards themselves are not deleted here.
HangingBridge::~HangingBridge() {
  delete[] mBoards;
  delete mRope;
}

void HangingBridge::load(ZSPInputStream& stream) { TNameRef::load(stream); }

void HangingBridge::afterLoad() {
  TNameRef::afterLoad();
  build(currentArea(), port::game_behaviour() == port::kBehaviourJapan);
}

// Sets the spacing line, makes the boards along it, fixes their rest poses, then changes to the
// rope ends and links the neighbours. Links and rope points come last because they need the final
// board count and the final placements.
void HangingBridge::build(std::uint8_t area, bool japanese) {
  const HangingBridgeSetup s = hangingBridgeSetup(area, japanese);
  delete[] mBoards;
  mBoards = nullptr;
  mBoardCount = 0;
  mStart = s.start;
  mEnd = s.end;
  // A static member, so the bridge built last sets the rope height for all of them.
  sRopeHeight = s.ropeHeight;
  mHalfWidth = s.halfWidth;
  mNearPush = s.nearPush;
  mFarPush = s.farPush;
  mLowered = s.lowered;
  const float dx = mEnd.x - mStart.x, dz = mEnd.z - mStart.z;
  const float length = std::sqrt(dx * dx + dz * dz);
  mSideX = mSideZ = 0.0f;
  // The unit vector level with the ground and at right angles to the bridge; it is left at zero
  // when the two ends nearly coincide, which avoids a division by zero. In area 8, dx is 0 and dz
  // is 6387, giving (-1, 0): a positive sign in drawRopeSide is then the side of mLeftRope.
  if (length >= 0.00195f) {
    mSideX = -dz / length;
    mSideZ = dx / length;
  }
  if (s.boards <= 0) return;
  mBoards = new (std::nothrow) HangingBridgeBoard*[static_cast<std::size_t>(s.boards)]();
  if (mBoards == nullptr) return;
  const char* boardName = area == kValleyArea ? kBoardName : kOtherBoardName;
  const Vec one = {1.0f, 1.0f, 1.0f};
  for (std::int32_t i = 0; i < s.boards; ++i) {
    // Runs from 0 at the first board to 1 at the last. With 14 boards from x 1550 to 3570, they
    // stand about 155.4 apart. A single board uses 0 rather than dividing by zero.
    const float g = s.boards > 1 ? static_cast<float>(i) / static_cast<float>(s.boards - 1) : 0.0f;
    const Vec at = {mStart.x + (mEnd.x - mStart.x) * g, mStart.y + (mEnd.y - mStart.y) * g,
                    mStart.z + (mEnd.z - mStart.z) * g};
    // The cast gives null both when nothing was made and when the name yields another class.
    // Stopping there keeps the entries below mBoardCount free of null, and the loops below rely on
    // that.
    auto* board = dynamic_cast<HangingBridgeBoard*>(makeMapObjByName(boardName, at, s.rotation, one));
    if (board == nullptr) {
      OSPrintReport("[mapobj] %s: board %d could not be made as \"%s\"; the bridge ends before it\n",
                    mName != nullptr ? mName : "(unnamed)", static_cast<int>(i), boardName);
      break;
    }
    board->mBridge = this;
    board->appear();
    mBoards[mBoardCount++] = board;
  }
  // In this area the even spacing is only provisional: the table replaces position and tilt, and
  // reset then takes the new placement as the rest pose. Elsewhere the boards rest where the line
  // put them.
  if (area == kValleyArea) {
    for (std::int32_t i = 0; i < mBoardCount; ++i) {
      HangingBridgeBoard& b = *mBoards[i];
      const BridgeBoardRest& r = kArea8BoardRest[i];
      b.mPosition = {0.0f, r.y, r.z};
      b.mRotation = {r.xRot, 0.0f, 0.0f};
      b.setPlacement(b.mPosition, b.mRotation, b.mScale);
      b.reset();
    }
  } else {
    for (std::int32_t i = 0; i < mBoardCount; ++i) mBoards[i]->reset();
  }
  // From here on mStart and mEnd are the rope ends. The side vector above was worked out from the
  // board line and is not renewed.
  mStart = s.drawStart;
  mEnd = s.drawEnd;
  for (std::int32_t i = 0; i < mBoardCount; ++i) {
    HangingBridgeBoard& b = *mBoards[i];
    // The limit is mBoardCount, not the planned number, so a bridge cut short ends cleanly at its
    // last board.
    b.mPrev = i >= 1 ? mBoards[i - 1] : nullptr;
    b.mPrev2 = i >= 2 ? mBoards[i - 2] : nullptr;
    b.mNext = i + 1 < mBoardCount ? mBoards[i + 1] : nullptr;
    b.mNext2 = i + 2 < mBoardCount ? mBoards[i + 2] : nullptr;
    // Gives the ropes valid points even if the bridge is drawn before a board has run its first
    // pass.
    b.updateRopePoints();
  }
  char what[24];
  std::snprintf(what, sizeof what, "bridge-%d", static_cast<int>(mBoardCount));
  trace(what, mName, mStart);
}

void HangingBridge::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassDraw) != 0 && mBoardCount > 0) draw(context.view);
}

// Also used by the swing board. With a null rope no texture is loaded, and unit 0 keeps whatever
// it held.
void HangingBridge::setRenderState(const Mtx view, ZTLTexture* rope, std::uint32_t cull) {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXUploadPosMatrix(view, 0);
  GXSelectPosMatrix(0);
  GXSetColorChannelCount(1);
  // Unlit; the texture alone colours the rope.
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXSetTexGenCount(1);
  GXConfigureTexCoordGen(0, gxc::kTexGen2x4, gxc::kSourceTex0, gxc::kTexMatrixIdentity, false,
                         gxc::kPostMatrixIdentity);
  if (rope != nullptr) rope->loadToUnit(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, 0, 0, gxc::kNone);
  // Only the fourth input is not zero, so the stage outputs the texel as it is.
  GXSetTevColorInputs(0, gxc::kCCZero, gxc::kCCZero, gxc::kCCZero, gxc::kCCTex);
  GXSetTevColorCombine(0, 0, 0, 0, true, 0);
  GXSetTevAlphaInputs(0, gxc::kCAZero, gxc::kCAZero, gxc::kCAZero, gxc::kCATex);
  GXSetTevAlphaCombine(0, 0, 0, 0, true, 0);
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpAnd, gxc::kCompareAlways, 0);
  GXSetDepthTest(true, gxc::kCompareLessEqual, true);
  GXSetFaceCulling(cull);
}

// A three-sided prism without caps, made as one strip. Its corners are (x, z + 7), (x - 10, z - 7)
// and (x + 10, z - 7), and the first edge is sent again at the end to close it. The s coordinate
// rises by 1 per side, so each side shows one full texture width.
void HangingBridge::drawPost(float x, float z, float bottom, float top, float tBottom, float tTop) {
  GXBegin(GX_TRIANGLESTRIP, 0, 8);
  vertex(x, top, z + 7.0f, 0.0f, tTop);
  vertex(x, bottom, z + 7.0f, 0.0f, tBottom);
  vertex(x - 10.0f, top, z - 7.0f, 1.0f, tTop);
  vertex(x - 10.0f, bottom, z - 7.0f, 1.0f, tBottom);
  vertex(x + 10.0f, top, z - 7.0f, 2.0f, tTop);
  vertex(x + 10.0f, bottom, z - 7.0f, 2.0f, tBottom);
  vertex(x, top, z + 7.0f, 3.0f, tTop);
  vertex(x, bottom, z + 7.0f, 3.0f, tBottom);
  GXEnd();
}

void HangingBridge::draw(const Mtx view) {
  // Made on the first draw; while it stays null, each draw tries again.
  if (mRope == nullptr) mRope = makeRopeTexture();
  setRenderState(view, mRope);
  const float drop = mLowered ? kLowered : 0.0f;
  for (std::int32_t i = 0; i < mBoardCount; ++i) {
    for (const Vec* p : {&mBoards[i]->mLeftRope, &mBoards[i]->mRightRope}) {
      // The texture repeats every 100 units with its origin at the rope point: a rope height of
      // 1000 gives a t of 10 at the top, and a lowered bottom gives a negative t.
      const float bottom = p->y - drop, top = p->y + sRopeHeight;
      drawPost(p->x, p->z, bottom, top, (bottom - p->y) * 0.01f, (top - p->y) * 0.01f);
    }
  }
  // The lower ropes sag between boards in kSagSteps pieces. The upper ones take one piece per
  // span, which reads only mSag[0], and that is 0, so they run straight.
  drawRopes(-drop, kSagSteps);
  drawRopes(sRopeHeight, 1);
}

void HangingBridge::drawRopes(float yOffset, std::int32_t steps) {
  drawRopeSide(yOffset, steps, 1.0f);
  drawRopeSide(yOffset, steps, -1.0f);
}

// Draws one rope as a tube with a triangular section, one strip per side. Point 0 is the start,
// points 1 to mBoardCount are the boards' rope points and the last is the end, so the rope follows
// the boards as they bob.
void HangingBridge::drawRopeSide(float yOffset, std::int32_t steps, float sign) {
  const float w = mHalfWidth * sign;
  const std::int32_t points = mBoardCount + 2;
  auto point = [&](std::int32_t k) -> Vec {
    if (k <= 0) return {mStart.x + mSideX * w, mStart.y, mStart.z + mSideZ * w};
    if (k > mBoardCount) return {mEnd.x + mSideX * w, mEnd.y, mEnd.z + mSideZ * w};
    return sign > 0.0f ? mBoards[k - 1]->mLeftRope : mBoards[k - 1]->mRightRope;
  };
  const Vec o = {10.0f * mSideX, 0.0f, 10.0f * mSideZ};
  // Two vertices for each step of each point; the loops below must send exactly this many. With 19
  // boards and one step that is 2 * 1 * 21 = 42.
  const auto count = static_cast<std::uint16_t>(2 * steps * points);
  for (std::int32_t face = 0; face < 3; ++face) {
    GXBegin(GX_TRIANGLESTRIP, 0, count);
    for (std::int32_t k = 0; k < points; ++k) {
      const Vec p = point(k);
      const Vec q = point(k + 1 < points ? k + 1 : k);  // the last span runs from the end to itself
      const Vec step = {(q.x - p.x) / static_cast<float>(steps), (q.y - p.y) / static_cast<float>(steps),
                        (q.z - p.z) / static_cast<float>(steps)};
      for (std::int32_t i = 0; i < steps; ++i) {
        const float fi = static_cast<float>(i);
        const Vec c = {p.x + step.x * fi, p.y + step.y * fi + yOffset - mSag[i], p.z + step.z * fi};
        const Vec low = {c.x, c.y - 10.0f, c.z};
        const Vec minus = {c.x - o.x, c.y, c.z - o.z};
        const Vec plus = {c.x + o.x, c.y, c.z + o.z};
        // The faces join minus to low, low to plus and plus to minus, so together they close the
        // section.
        const Vec& a = face == 0 ? minus : face == 1 ? low : plus;
        const Vec& b = face == 0 ? low : face == 1 ? plus : minus;
        // Taken from the world position, so the texture runs on unbroken from one span to the next
        // along the rope.
        const float t = (c.x + c.z) * 0.01f;
        vertex(a.x, a.y, a.z, 0.0f, t);
        vertex(b.x, b.y, b.z, 1.0f, t);
      }
    }
    GXEnd();
  }
}

// ---- The swing board ------------------------------------------------------------------------------

SwingBoard::~SwingBoard() { delete mRope; }

// A refused record leaves the rope length and push factor at the values they already had.
void SwingBoard::loadExtra(ZSPInputStream& stream) {
  SwingBoardFields f;
  const char* why = nullptr;
  if (!readSwingBoardFields(stream, &f, &why)) {
    refuseMapObjRecord(*this, why);
    return;
  }
  mRopeLength = f.ropeLength;
  mPushFactor = f.pushFactor;
}

void SwingBoard::initMapObj() {
  MapObjBase::initMapObj();
  // The pivot is fixed here, one rope length straight above the placement, so loadExtra has to
  // have set the length before.
  mPivot = {mPosition.x, mPosition.y + mRopeLength, mPosition.z};
  // For unit draws from 0 to 1 the speed limit lies between 0.025 and 0.05 degrees per pass, and
  // the starting angle between -10 and 10. The speed takes the opposite sign of the angle, so the
  // board starts toward the middle. Boards in a row thus swing out of step.
  mMaxSpeed = (gameRandUnit() + 1.0f) * 0.5f * 0.05f;
  mSwingAngle = (gameRandUnit() - 0.5f) * 20.0f;
  mSwingSpeed = gameRandUnit() * mMaxSpeed;
  if (mSwingAngle > 0.0f) mSwingSpeed = -mSwingSpeed;
  // Holds the heading alone; swing puts the tilt on top of it in every pass.
  makeRotTransMtx(mBaseMatrix, 0.0f, 0.0f, 0.0f, 0, degToAngle16(mRotation.y), 0);
}

void SwingBoard::executeState() {
  MapObjBase::executeState();
  TWaterGun* gun = getPlayerWaterGun();
  if (gun != nullptr && isPlayerOnObj(*this) && gun->isEmitting()) {
    if (const Mtx* muzzle = gun->getMuzzleMatrix(0)) {
      Mtx own;
      makeRotMtxDeg(own, mRotation.x, mRotation.y, mRotation.z);
      if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) MTXCopyMatrix(mAnmModel->mModel->mBaseMatrix, own);
      // Minus the horizontal dot product of the muzzle matrix's first column and the board's z
      // axis. If the two are parallel the speed changes by the full -mPushFactor; if they are at
      // right angles it does not change.
      mSwingSpeed += (-(*muzzle)[0][0] * own[0][2] - (*muzzle)[2][0] * own[2][2]) * mPushFactor;
    }
  }
  swing();
}

// One step of a pendulum in degrees: the angle moves by the old speed, then the new angle pulls
// the speed back. At angle 10 the pull is 0.001 per pass.
void SwingBoard::swing() {
  const float a = mSwingSpeed;
  mSwingAngle += a;
  mSwingSpeed = a - mSwingAngle * 0.0001f;
  // Damps only above the limit, so a swing driven by water dies down to the ordinary one instead
  // of stopping.
  if (std::fabs(mSwingSpeed) > mMaxSpeed) mSwingSpeed *= 0.998f;
  // The product is zero or negative when the speed changes sign, at the end of a swing. With an
  // old speed of 0.0005 and an angle of 10, the new speed is -0.0005: the running creak is stopped
  // and the one for the other direction starts, with the size of the angle as its parameter.
  if (a * mSwingSpeed <= 0.0f) {
    if (mCreak != nullptr) stopSoundHandle(mCreak, 0);
    mCreak = nullptr;
    startSoundWithParam(mSwingSpeed > 0.0f ? kCreakForward : kCreakBack, &mPosition, nullptr,
                        std::fabs(mSwingAngle), 0, 0, &mCreak, 0, 4);
    trace(mSwingSpeed > 0.0f ? "swing-forward" : "swing-back", mName, mPosition);
  }
  mRotation.x = -mSwingAngle;
  const float rad = -mSwingAngle * 3.14f / 180.0f;
  const float c = std::cos(rad), s = std::sin(rad);
  const Mtx rx = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, c, -s, 0.0f}, {0.0f, s, c, 0.0f}};
  // The heading stands on the left, so the tilt is about the board's own x axis and the board
  // swings in its own plane whatever way it faces.
  MTXMultiplyMatrix(mBaseMatrix, rx, mSwingMtx);
  // Hangs the board one rope length from the pivot against its own up axis. At angle 0 that axis
  // is (0, 1, 0) and the board is back at its placement.
  mPosition = {mPivot.x - mSwingMtx[0][1] * mRopeLength, mPivot.y - mSwingMtx[1][1] * mRopeLength,
               mPivot.z - mSwingMtx[2][1] * mRopeLength};
  // The product above has no translation, so the position is written in before the matrix goes to
  // the model.
  mSwingMtx[0][3] = mPosition.x;
  mSwingMtx[1][3] = mPosition.y;
  mSwingMtx[2][3] = mPosition.z;
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) MTXCopyMatrix(mSwingMtx, mAnmModel->mModel->mBaseMatrix);
}

void SwingBoard::perform(std::uint32_t passFlags, TGfxContext& context) {
  // drawExtra receives no context, so the view is kept for it before the base runs its pass.
  if ((passFlags & kZSGPassDraw) != 0) MTXCopyMatrix(context.view, mDrawView);
  MapObjBase::perform(passFlags, context);
}

void SwingBoard::drawExtra() {
  if (mRope == nullptr) mRope = makeRopeTexture();
  HangingBridge::setRenderState(mDrawView, mRope);
  // The tilt is about this x axis and does not change it, so the two ropes keep their distance and
  // stay parallel.
  const Vec a = {mSwingMtx[0][0], mSwingMtx[1][0], mSwingMtx[2][0]};
  for (float sign : {1.0f, -1.0f}) {
    const float topX = mInitialPos.x + sign * kRopeApart * a.x, topZ = mInitialPos.z + sign * kRopeApart * a.z;
    const float botX = mPosition.x + sign * kRopeApart * a.x, botZ = mPosition.z + sign * kRopeApart * a.z;
    // The upper ends stay at pivot height while the lower ends follow the board, 60 above its
    // position.
    const float top = mInitialPos.y + mRopeLength, bottom = mPosition.y + 60.0f;
    const float tTop = mRopeLength * 0.01f;
    // The same closed three-sided strip as drawPost, but with separate centres for top and bottom
    // so that it can slant. The t coordinate runs from 0 at the board to a hundredth of the rope
    // length at the top, so the texture does not slide while the board swings.
    GXBegin(GX_TRIANGLESTRIP, 0, 8);
    vertex(topX, top, topZ + 7.0f, 0.0f, tTop);
    vertex(botX, bottom, botZ + 7.0f, 0.0f, 0.0f);
    vertex(topX - 10.0f, top, topZ - 7.0f, 1.0f, tTop);
    vertex(botX - 10.0f, bottom, botZ - 7.0f, 1.0f, 0.0f);
    vertex(topX + 10.0f, top, topZ - 7.0f, 2.0f, tTop);
    vertex(botX + 10.0f, bottom, botZ - 7.0f, 2.0f, 0.0f);
    vertex(topX, top, topZ + 7.0f, 3.0f, tTop);
    vertex(botX, bottom, botZ + 7.0f, 3.0f, 0.0f);
    GXEnd();
  }
}

// Like the two makers below, returns null when memory runs out.
TNameRef* makeHangingBridge(const char* defaultName) { return new (std::nothrow) HangingBridge(defaultName); }
TNameRef* makeHangingBridgeBoard(const char* defaultName) {
  return new (std::nothrow) HangingBridgeBoard(defaultName);
}
TNameRef* makeSwingBoard(const char* defaultName) { return new (std::nothrow) SwingBoard(defaultName); }
