// The splash sprites: the pool, its movement pass and the order of the passes (their quads and
// drawing are SplashManagerDraw.cpp's).
#include "Player/SplashManager.h"

#include <new>

#include "Player/RuvioEffect.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "port/console/os/os.h"

namespace {

SplashManager* gSplashManager = nullptr;

}  // namespace

SplashManager* SplashManager::current() { return gSplashManager; }
void SplashManager::forgetCurrent() { gSplashManager = nullptr; }

SplashManager::SplashManager(const char* name) : TViewObj(name) {}

SplashManager::~SplashManager() {
  releaseTexture();
  if (gSplashManager == this) gSplashManager = nullptr;
}

void SplashManager::load(ZSPInputStream& stream) {
  TNameRef::load(stream);
  init();
}

void SplashManager::init() {
  mViewFlags = 3;
  const float sixtieths = getSixtiethsPerFrame();
  mGravity = -0.5f * sixtieths * sixtieths;
  loadTexture();
  // Loaded again, every node leaves its list first: the lists' heads alone would forget them.
  for (std::int32_t i = 0; i < kNodes; ++i) {
    mNodes[i].link.unlink();
    mNodes[i].splash = {};
    mNodes[i].splash.index = static_cast<std::uint8_t>(i);
    mFree.append(&mNodes[i].link);
  }
  mQuads.init(kNodes);
  gSplashManager = this;
}

bool SplashManager::add(const Vec& point, float speedY) {
  ZSPPtrLink* link = mFree.first();
  if (link == nullptr || TRuvDirector::isMovementLockedArea()) return false;
  TNode* node = link->objectAs<TNode>();
  node->splash.position = node->previous = point;
  node->splash.speedY = speedY;
  node->splash.life = mBirthLife;
  mActive.append(link);
  if (effectTraceOn()) OSPrintReport("[trace] splash %.9g %.9g %.9g\n", point.x, point.y, point.z);
  return true;
}

void SplashManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassCalc) != 0 && (mViewFlags & 2) != 0) {
    for (ZSPPtrLink* l = mActive.first(); l != nullptr;) {
      ZSPPtrLink* next = l->next();
      TNode& node = *l->objectAs<TNode>();
      TSplash& s = node.splash;
      node.previous = s.position;
      s.speedY += mGravity;
      s.position.y += s.speedY;
      // A node the view pass killed (life 0) goes now rather than wrapping round.
      if (s.life == 0 || --s.life == 0) mFree.append(l);
      l = next;
    }
  }
  if ((mViewFlags & 1) == 0) return;
  if ((passFlags & kZSGPassViewCalc) != 0) buildQuads(context.view);
  if ((passFlags & kZSGPassDraw) != 0) draw();
}
