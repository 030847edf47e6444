// The director base.
#include "System/Director.h"

#include <initializer_list>

#include "System/RenderMode.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zscene/ZSGViewObj.h"

// The director's own name is tried first, then the movement tree, then the drawing tree. The first
// match wins, so a name present in both trees resolves to the object under mMoveRoot.
TNameRef* TDirector::search(std::uint32_t key, const char* name) {
  if (TNameRef* self = TNameRef::search(key, name)) return self;
  for (TViewObj* root : {mMoveRoot, mDrawRoot}) {
    if (root == nullptr) continue;
    if (TNameRef* found = root->search(key, name)) return found;
  }
  return nullptr;
}

std::int32_t TDirector::runViewObjs() {
  TGfxContext context;
  // Movement and calculation run before drawing, so the drawing pass works with this frame's
  // results. A null root skips only its own passes.
  if (mMoveRoot != nullptr) TViewObj::runMasked(mMoveRoot, kZSGPassControl | kZSGPassCalc, context);
  if (mDrawRoot != nullptr) TViewObj::runMasked(mDrawRoot, kZSGPassDraw, context);
  return 0;
}

TStageObject* TDirector::findStageObject(const char* name) {
  return ZSGStageInterfaceOf(search(TNameRef::hashName(name), name));
}

// One rectangle serves both the copy and the viewport, so the two cover the same area of the
// display.
TDisplayCoupler* makeScreen2DCopy(const ZSGOrthoRect& ortho, TViewObj* content) {
  const ZTLRect screen{0, 0, getDisplayWidth(), getDisplayHeight()};
  auto* copy = new TDisplayCoupler("<DStageDisp>", 0);
  copy->copyControl()->setRect(screen);
  auto* projection = new TOrthoProj();
  projection->setOrthoRect(&ortho);
  auto* viewport = new TViewportCoupler(screen, "Screen 2D");
  viewport->setCamera(projection);
  viewport->setContent(content);
  copy->screen()->append(viewport);
  return copy;
}
