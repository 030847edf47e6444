// Fuzz target: a scene file loaded through the engine's factory, then its after-load, searches
// by the names it holds, and every frame pass over it.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGDrawBuf.h"
#include "tests/fuzz/fuzz_stage_heap.h"

namespace {

void searchAll(TNameRef* root, TNameRef* object, int depth) {
  if (depth > 8) return;
  root->search(object->mKey, object->mName);
  if (auto* group = dynamic_cast<TViewObjPtrListT*>(object))
    for (auto* n = group->mChildren.begin(); n != group->mChildren.end(); n = n->mNext)
      searchAll(root, static_cast<TNameRef*>(n->mValue), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TNameRefFactory factory;
  TNameRefFactory::setInstance(&factory);
  // An exact-size copy, so that a read past the end is caught.
  std::vector<std::uint8_t> bytes(data, data + size);
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(size));
  fuzz_stage::gStaging = true;
  TNameRef* root = factory.loadRoot(stream);
  if (root != nullptr) {
    root->afterLoad();
    searchAll(root, root, 0);
    if (auto* view = dynamic_cast<TViewObj*>(root)) {
      for (std::uint32_t flags : {0x003u, 0x008u, 0x014u, 0x020u, 0x080u, 0x200u, 0x400u, 0x3FFFu}) {
        TGfxContext context;
        TViewObj::runMasked(view, flags, context);
      }
    }
  }
  fuzz_stage::gStaging = false;
  factory.mRoot = nullptr;
  fuzz_stage::releaseStage();
  return 0;
}
