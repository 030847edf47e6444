// Scene actors, characters and the 3D scene group.
#include "Zscene/ZSGActor.h"

#include <cmath>
#include <new>
#include <utility>


namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

}  // namespace

// The reads follow the stream's layout, so their order is fixed. The character is looked up by
// name at this moment and must already be reachable from the factory's root; otherwise mCharacter
// stays null.
void TSceneActor::load(ZSPInputStream& stream) {
  TPositionedObj::load(stream);
  mRotation.x = ZSGReadF32(stream);
  mRotation.y = ZSGReadF32(stream);
  mRotation.z = ZSGReadF32(stream);
  mScale.x = ZSGReadF32(stream);
  mScale.y = ZSGReadF32(stream);
  mScale.z = ZSGReadF32(stream);
  char name[80];
  mCharacter = stream.readString(name, sizeof name) != nullptr
                   ? TNameRefFactory::searchRoot(TNameRef::hashName(name), name)
                   : nullptr;
  mLightMap = new (std::nothrow) TLightMap();
  if (mLightMap != nullptr) mLightMap->load(stream);
}

void TSceneActor::perform(std::uint32_t passFlags, TGfxContext& context) {
  // TLightMap::perform ignores passes without the light flag, so it is added here for the actor's
  // own lights.
  if ((passFlags & kZSGPassDraw) != 0 && mLightMap != nullptr) mLightMap->perform(passFlags | kZSGPassLight, context);
}

void TCharacter::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  char path[80];
  if (stream.readString(path, sizeof path) != nullptr) setArchivePath(path);
}

void KvZ3DAct::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  // Has to follow the base load, which finds the character that provides the model's files.
  loadModel();
}

// Any routine in the library table may be null; its step is then skipped and the member it would
// fill is null or keeps its initial null. perform tests these members again before using them.
void KvZ3DAct::loadModel() {
  const ZSGModelLibrary& lib = ZSGModels();
  // A character name that was not found, or a plain named object in its place, provides nothing.
  auto* character = dynamic_cast<TCharacter*>(mCharacter);
  const void* modelFile = character != nullptr ? character->getResource("/default.bmd") : nullptr;
  mModelData = lib.loadModel != nullptr ? lib.loadModel(modelFile, 0x240000) : nullptr;
  mModel = mModelData != nullptr && lib.newModelInstance != nullptr ? lib.newModelInstance(mModelData) : nullptr;
  const void* animFile = character != nullptr ? character->getResource("/default.bck") : nullptr;
  // Without an animation the actor still has its model, and perform then calculates it with no
  // matrix calculator.
  if (animFile == nullptr) return;
  mAnim = lib.loadAnim != nullptr ? lib.loadAnim(animFile) : nullptr;
  if (mAnim == nullptr) return;
  const std::uint32_t flags = mModelData != nullptr && lib.modelFlags != nullptr ? lib.modelFlags(mModelData) : 0;
  // Only the low four bits of the model's flags are passed on. The animation must be loaded first,
  // because the calculator is built on it.
  if (lib.newMatrixCalc != nullptr) mMatrixCalc = lib.newMatrixCalc(flags & 0xF, mAnim);
  if (lib.newFramePlayer != nullptr)
    mFramePlayer = lib.newFramePlayer(lib.animFrameCount != nullptr ? lib.animFrameCount(mAnim) : 0);
}

// The sign of x is opposite to the usual one: a rotation of 90 degrees about x carries local y to
// -z. Scale is left out and goes to the library as a separate argument.
void KvZ3DAct::makeBaseMatrix(const Vec& position, const Vec& rotation, Mtx out) {
  const float z = rotation.z * kRadiansPerDegree;
  const float y = rotation.y * kRadiansPerDegree;
  const float x = rotation.x * kRadiansPerDegree;
  const float c1 = std::cos(z), s1 = std::sin(z);
  const float c2 = std::cos(y), s2 = std::sin(y);
  const float c3 = std::cos(x), s3 = std::sin(x);
  out[0][0] = c1 * c2;
  out[0][1] = -c1 * s2 * s3 - s1 * c3;
  out[0][2] = c1 * s2 * c3 - s1 * s3;
  out[0][3] = position.x;
  out[1][0] = s1 * c2;
  out[1][1] = c1 * c3 - s1 * s2 * s3;
  out[1][2] = s1 * s2 * c3 + c1 * s3;
  out[1][3] = position.y;
  out[2][0] = -s2;
  out[2][1] = -c2 * s3;
  out[2][2] = c2 * c3;
  out[2][3] = position.z;
}

// Does not call the base class, so the draw flag alone does nothing here. Packets are entered on
// the entry pass, and KvZ3DScn draws the buffers afterwards.
void KvZ3DAct::perform(std::uint32_t passFlags, TGfxContext& context) {
  const ZSGModelLibrary& lib = ZSGModels();
  if (mModel == nullptr) return;
  if ((passFlags & kZSGPassCalc) != 0) {
    Mtx base;
    makeBaseMatrix(mPosition, mRotation, base);
    const float scale[3] = {mScale.x, mScale.y, mScale.z};
    if (lib.setModelBase != nullptr) lib.setModelBase(mModel, base, scale);
    if (mAnim != nullptr && mFramePlayer != nullptr && lib.advancePlayer != nullptr) {
      // Each calculation pass moves the animation on by one step, so a second such pass in a frame
      // would speed it up. The new frame must be set before calcModel reads the pose.
      const float frame = lib.advancePlayer(mFramePlayer);
      if (lib.setAnimFrame != nullptr) lib.setAnimFrame(mAnim, frame);
      if (lib.calcModel != nullptr) lib.calcModel(mModel, mMatrixCalc);
    } else if (lib.calcModel != nullptr) {
      lib.calcModel(mModel, nullptr);
    }
  }
  if ((passFlags & kZSGPassEntry) != 0 && lib.entryModel != nullptr) lib.entryModel(mModel);
  if ((passFlags & kZSGPassViewCalc) != 0 && lib.viewCalcModel != nullptr) lib.viewCalcModel(mModel);
}

KvZ3DScn::KvZ3DScn(const char* name, std::int32_t bufferCount) : TViewObjPtrListT(name) {
  mBuffers = new (std::nothrow) Z3DPacketBuffer*[static_cast<std::size_t>(bufferCount)];
  if (mBuffers == nullptr) return;
  // Set only once the array exists, so after a failed allocation the count stays 0 and the loops
  // in perform do nothing.
  mBufferCount = bufferCount;
  // The table is read during construction, so the library routines must be installed before the
  // group is created. Without this one, every buffer stays null.
  auto make = ZSGModels().newPacketBuffer;
  for (std::int32_t i = 0; i < bufferCount; ++i) mBuffers[i] = make != nullptr ? make(1024) : nullptr;
}

void KvZ3DScn::loadOwnData(ZSPInputStream& stream) {
  TNameRef::load(stream);
  mLightMap = new (std::nothrow) TLightMap();
  if (mLightMap != nullptr) mLightMap->load(stream);
}

void KvZ3DScn::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & (kZSGPassControl | kZSGPassCalc)) != 0) performChildren(passFlags, context);
  if ((passFlags & kZSGPassDraw) == 0) return;
  const ZSGModelLibrary& lib = ZSGModels();
  if (mLightMap != nullptr) mLightMap->perform(kZSGPassLight, context);
  if (lib.setViewMatrix != nullptr) lib.setViewMatrix(context.view);
  if (lib.resetDrawState != nullptr) lib.resetDrawState();
  for (std::int32_t i = 0; i < mBufferCount; ++i)
    if (mBuffers[i] != nullptr && lib.clearPacketBuffer != nullptr) lib.clearPacketBuffer(mBuffers[i]);
  Z3DPacketBuffer* opaque = mBufferCount > 0 ? mBuffers[0] : nullptr;
  Z3DPacketBuffer* translucent = mBufferCount > 1 ? mBuffers[1] : nullptr;
  if (lib.setOpaqueBuffer != nullptr) lib.setOpaqueBuffer(opaque);
  if (lib.setTranslucentBuffer != nullptr) lib.setTranslucentBuffer(translucent);
  // The children fill the buffers here, so this must come after the view matrix, the clearing and
  // the choice of buffers, and before the drawing below. Clearing later would throw away the
  // frame's packets.
  performChildren(passFlags | kZSGPassEntry | kZSGPassViewCalc, context);
  // Opaque packets are drawn before translucent ones, so that translucent surfaces can blend over
  // what lies behind them.
  for (auto [mode, buffer] : {std::pair{3u, opaque}, std::pair{4u, translucent}}) {
    if (lib.setDrawMode != nullptr) lib.setDrawMode(mode);
    if (buffer != nullptr && lib.drawPacketBuffer != nullptr) lib.drawPacketBuffer(buffer);
  }
}

// The cast goes through the concrete class because the stage interface is a separate base, whose
// address within the object can differ from that of TNameRef. static_cast checks nothing, so
// objectKind must be truthful for every class.
TStageObject* ZSGStageInterfaceOf(TNameRef* object) {
  if (object == nullptr) return nullptr;
  switch (object->objectKind()) {
    case TNameRef::kKindActor: return static_cast<TStageActor*>(static_cast<TSceneActor*>(object));
    case TNameRef::kKindCamera: return static_cast<TStageCamera*>(static_cast<TSceneCamera*>(object));
    default: return nullptr;
  }
}
