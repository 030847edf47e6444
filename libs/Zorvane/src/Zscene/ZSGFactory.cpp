// The engine's table of type names.
#include <cstring>
#include <new>

#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGDrawBuf.h"

namespace {

// Gives each type a plain function the table can point to, so T must be constructible without
// arguments. When memory runs out the result is null, not an exception.
template <class T>
TNameRef* make() {
  return new (std::nothrow) T();
}

struct EngineType {
  const char* name;
  TNameRef* (*create)();
};

// Type names as scene files store them.
constexpr EngineType kEngineTypes[] = {
    {"GroupObj", make<TViewObjPtrListT>},
    {"KvZ3DScn", make<KvZ3DScn>},
    {"PolarCamera", make<TPolarCamera>},
    {"KvZ3DAct", make<KvZ3DAct>},
    {"SmplChara", make<TCharacter>},
    {"Light", make<TLight>},
    {"IdxLight", make<TIdxLight>},
    {"LightAry", make<TLightAry>},
    {"AmbColor", make<TAmbColor>},
    {"AmbAry", make<TAmbAry>},
    {"NameRefGrp", make<TNameRefPtrListT>},
    {"DrawBufObj", make<TDrawBufObj>},
    {"EfbCtrlTex", make<TEfbCtrlTex>},
    {"Viewport", make<TViewport>},
};

}  // namespace

// The match is exact and case-sensitive, and typeName must not be null. Null means an unknown name
// or failed allocation; the caller cannot tell which.
TNameRef* TNameRefFactory::createEngineObject(const char* typeName) {
  for (const EngineType& type : kEngineTypes)
    if (std::strcmp(typeName, type.name) == 0) return type.create();
  return nullptr;
}
