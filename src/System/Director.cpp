// The director base.
#include "System/Director.h"

#include <initializer_list>

#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGViewObj.h"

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
  if (mMoveRoot != nullptr) TViewObj::runMasked(mMoveRoot, kZSGPassControl | kZSGPassCalc, context);
  if (mDrawRoot != nullptr) TViewObj::runMasked(mDrawRoot, kZSGPassDraw, context);
  return 0;
}

TStageObject* TDirector::findStageObject(const char* name) {
  return ZSGStageInterfaceOf(search(TNameRef::hashName(name), name));
}
