#include "Strategic/EventWatcher.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "Strategic/HostScratch.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"

EventWatcher::EventWatcher(const char* name) : TViewObj(name) {}

EventWatcher::EventWatcher(const char* name, const char* scriptPath) : TViewObj(name) { loadScript(scriptPath); }

EventWatcher::~EventWatcher() {
  delete mInterpreter;
  delete mScript;
}

void EventWatcher::loadScript(const char* path) {
  if (path == nullptr) return;
  void* resource = ZCOFileLoader::getResourceByPath(path);
  if (resource == nullptr) return;
  const std::uint32_t size = ZCOFileLoader::getResourceSize(resource, nullptr);
  // A size the loader cannot tell leaves nothing the script checks its tables against.
  if (size == 0xFFFFFFFFu) return;
  auto* script = new (std::nothrow) TSpcEventScript(resource, size, path);
  if (script == nullptr) return;
  script->init();
  auto* interpreter = new (std::nothrow)
      TSpcInterpreter(script, this, kBudget, kStackCapacity, kStackCapacity, kStackCapacity);
  // A stack the heap had no room for has no slots: such an interpreter is not kept.
  if (interpreter == nullptr || interpreter->mValues.capacity() != kStackCapacity ||
      interpreter->mVars.capacity() != kStackCapacity || interpreter->mCalls.capacity() != kStackCapacity) {
    OSPrintReport("[port] EventWatcher: %s: no memory for the script's interpreter; the script is not run\n", path);
    delete interpreter;
    delete script;
    return;
  }
  // A second load replaces the first.
  delete mInterpreter;
  delete mScript;
  mScript = script;
  mInterpreter = interpreter;
}

void EventWatcher::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0 && mInterpreter != nullptr) mInterpreter->run();
}

std::int32_t makeStageEventWatchers(TViewObjPtrListT* group) {
  std::int32_t made = 0;
  for (const char* folder : {"/common/sp", "/scene/map/sp"}) {
    const std::unique_ptr<ZCOFileFinder> finder = openHostDirectory(folder);
    if (finder == nullptr) continue;
    for (bool more = finder->mAvailable; more; more = finder->findNextFile()) {
      // Folders are no scripts, whatever their names.
      if (finder->mIsDirectory || finder->mName == nullptr || std::strstr(finder->mName, ".sb") == nullptr) continue;
      // The whole path, so that a report on the script names the file.
      char path[96];
      const int length = std::snprintf(path, sizeof path, "%s/%s", folder, finder->mName);
      if (length < 0 || length >= static_cast<int>(sizeof path)) {
        OSPrintReport("[port] EventWatcher: %s/%s: the path is too long; the script is not run\n", folder, finder->mName);
        continue;
      }
      auto* watcher = new (std::nothrow) EventWatcher("<EventWatcher>", path);
      if (watcher == nullptr) continue;
      if (group == nullptr) {
        delete watcher;
        continue;
      }
      group->append(watcher);
      ++made;
    }
  }
  return made;
}
