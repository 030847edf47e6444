// The factory's tables. The category factories (bosses, enemies, NPCs, map scene, map objects)
// and the own keys of groups 1 to 4 belong to subsystems that are not part of the game yet.
#include "System/NameRefGen.h"

#include <cstring>

#include "System/DrawStateObj.h"
#include "System/StageTables.h"

namespace {

template <class T>
TNameRef* make() {
  return new T();
}

TNameRef* makeCameraMapToolTable() {
  auto* table = new CameraMapToolTable();
  gCameraMapToolTable = table;
  return table;
}

TNameRef* makePositionHolder() {
  auto* holder = new PositionHolder();
  gPositionHolder = holder;
  return holder;
}

constexpr TRuvNameRefGen::Row kGroup5[] = {
    {"EventTable", &make<EventTable>},
    {"StageEventInfo", &make<StageEventInfo>},
    {"CameraMapToolTable", &makeCameraMapToolTable},
    {"CubeGeneralInfoTable", &make<NameRefPtrAryT>},
    {"StreamGeneralInfoTable", &make<NameRefPtrAryT>},
    {"ScenarioArchiveNameTable", &make<ScenarioArchiveNameTable>},
    {"ScenarioArchiveNamesInStage", &make<NameRefPtrAryT>},
    {"PositionHolder", &makePositionHolder},
    {"PerformList", &make<PerformList>},
    {"GXAlphaUpdate", &make<TGXAlphaUpdate>},
    {"ReInitGX", &make<TReInitGX>},
    {"Z3DSysSetViewMtx", &make<Z3DSysSetViewMtx>},
    {"KVRDrawInit", &make<KVRDrawInit>},
    {"ZBufferCatch", &make<ZBufferCatch>},
    {"AlphaCatch", &make<AlphaCatch>},
    {"Z3DSysFlag", &make<Z3DSysFlag>},
};

TNameRef* fromRows(const TRuvNameRefGen::Row* rows, unsigned count, const char* typeName) {
  for (unsigned i = 0; i < count; ++i) {
    if (std::strcmp(rows[i].typeName, typeName) == 0) return rows[i].make();
  }
  return nullptr;
}

}  // namespace

const TRuvNameRefGen::Row* TRuvNameRefGen::ownKeys(int group, unsigned* count) {
  if (group == 5) {
    *count = sizeof kGroup5 / sizeof kGroup5[0];
    return kGroup5;
  }
  *count = 0;
  return nullptr;
}

TNameRef* TRuvNameRefGen::create(const char* typeName) {
  for (int group = 1; group <= 5; ++group) {
    unsigned count = 0;
    const Row* rows = ownKeys(group, &count);
    if (TNameRef* made = fromRows(rows, count, typeName)) return made;
  }
  return createEngineObject(typeName);
}
