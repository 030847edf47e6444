/*
 * Finds the scene's screen texture by name and puts it in place of a named texture of a model.
 * When that fails it prints a report, at first once for each distinct `who`, which it remembers in
 * eight slots until they are cleared.
 */
#include "Enemy/SceneScreenTexture.h"

#include <cstddef>
#include <cstring>

#include "Strategic/screenfx/ScreenFX.h"
#include "System/SceneNames.h"
#include "Zscene/ZSGNameRef.h"
#include "port/console/os/os.h"

namespace {
// The families that reported (game thread only): a stage without the screen copy has every one
// of a family's actors alike.
const char* gScreenTextureReported[8] = {};
}  // namespace

void forgetScreenTextureReports() {
  for (const char*& r : gScreenTextureReported) r = nullptr;
}

bool useSceneScreenTexture(Z3DModelResource* model, const char* texture, const char* who) {
  auto* screen = dynamic_cast<ScreenTexture*>(
      TNameRefFactory::searchRoot(TNameRef::hashName(kNameScreenTexture), kNameScreenTexture));
  if (screen != nullptr && model != nullptr && screen->replaceModelTexture(model, texture)) return true;
  const char** reported = gScreenTextureReported;
  for (std::size_t i = 0; i < 8; ++i) {
    const char* r = reported[i];
    if (r != nullptr && std::strcmp(r, who) == 0) return false;
  }
  for (std::size_t i = 0; i < 8; ++i) {
    if (reported[i] != nullptr) continue;
    // The slot keeps the caller's pointer, not a copy, so the string must outlive the slot's use;
    // the comparison above is by text.
    reported[i] = who;
    break;
  }
  OSPrintReport("[enemy] %s: %s; its texture \"%s\" stays its own\n", who,
                screen == nullptr ? "the scene has no screen texture" : "the model has no texture of that name",
                texture);
  return false;
}

