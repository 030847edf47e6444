// The scene object that owns one event script and its interpreter and runs the script a little in
// every movement pass; and the stage's walk of its script folders that makes one per script file.
#pragma once

#include <cstdint>

#include "Zscene/ZSGViewObj.h"

class TSpcScript;
class TSpcInterpreter;

class EventWatcher : public TViewObj {
public:
  explicit EventWatcher(const char* name = "<EventWatcher>");
  EventWatcher(const char* name, const char* scriptPath);
  // A watcher made on the stage heap goes with it without this; one deleted frees what it made.
  ~EventWatcher() override;
  EventWatcher(const EventWatcher&) = delete;
  EventWatcher& operator=(const EventWatcher&) = delete;

  void perform(std::uint32_t passFlags, TGfxContext& context) override;
  // Loads the event script at `path` (relative paths name the loader's current directory). Without
  // the resource the watcher keeps no script and never runs.
  virtual void loadScript(const char* path);

  // Instructions per movement pass and the capacity of each of the interpreter's stacks.
  static constexpr std::int32_t kBudget = 32;
  static constexpr std::int32_t kStackCapacity = 32;

  TSpcScript* mScript = nullptr;
  TSpcInterpreter* mInterpreter = nullptr;
};

// Makes a watcher for every file whose name contains ".sb" in "/common/sp", then in
// "/scene/map/sp", and appends each to `group`; returns how many were made.
std::int32_t makeStageEventWatchers(TViewObjPtrListT* group);
