// Fuzz target of the mirror manager's and the static map objects' scene blocks: up to eight blocks,
// each loaded into the object its type names, set up after loading and run through every pass.
// Counts must give places within bounds or none; unknown kinds stay inert.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Map/objects/MapStaticObj.h"
#include "Map/objects/Mirror.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"

namespace {

const bool kTables = ZMathInitSinCosTable(12);
constexpr std::uint32_t kAllPasses = kZSGPassControl | kZSGPassCalc | kZSGPassViewCalc | kZSGPassEntry;

void run(TViewObj& object) {
  TGfxContext context{};
  for (int frame = 0; frame < 2; ++frame) object.perform(kAllPasses, context);
}

// Names and strings of a block belong to the stage's heap in the game; here each one is freed.
void dropName(TNameRef& object, const char* kept) {
  if (object.mName != kept) delete[] object.mName;
  object.mName = kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!kTables || size > (1u << 16)) return 0;
  static const char kDefault[] = "object";
  ZSPMemoryInputStream parent(data, static_cast<std::int32_t>(size));
  for (int block = 0; block < 8; ++block) {
    ZSPMemoryInputStream sub;
    const char* type = TNameRef::readBlockHeader(parent, sub);
    if (type == nullptr) break;
    const std::string_view kind(type);
    if (kind == "MirrorModelManager") {
      TMirrorModelManager::forgetCurrent();
      TMirrorModelManager manager(kDefault);
      manager.load(sub);
      dropName(manager, kDefault);
      if (manager.mCapacity < 0 || manager.mCapacity > 64 || manager.mCount > manager.mCapacity ||
          (manager.mCapacity > 0) != (manager.mEntries != nullptr)) {
        std::abort();
      }
      manager.afterLoad();
      run(manager);
      if (manager.mCurrent >= manager.mCount) std::abort();
    } else if (kind == "MapStaticObj") {
      MapStaticObj object(kDefault);
      object.load(sub);
      dropName(object, kDefault);
      object.afterLoad();
      run(object);
      if (object.mLightMap != nullptr) {
        delete[] object.mLightMap->mEntries;
        delete object.mLightMap;
        object.mLightMap = nullptr;
      }
    }
    delete[] type;
  }
  return 0;
}
