// Event watchers over synthetic script folders, and the game builtins of the event scripts driven
// by assembled scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Strategic/EventWatcher.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "Zcore/ZCOMemArchive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/script/script_writer.h"

namespace {

using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;
using Bytes = std::vector<uint8_t>;

// An archive image mounted as a volume for the life of the object.
class Mounted {
public:
  explicit Mounted(const kvr::fixtures::ArchiveBuilder& builder) {
    const Bytes image = builder.build().bytes;
    mBuffer = static_cast<uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(mBuffer, image.data(), image.size());
    mOk = mArchive.mountImage(mBuffer, static_cast<uint32_t>(image.size()), 0);
  }
  ~Mounted() {
    mArchive.unmountImage();
    std::free(mBuffer);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  bool ok() const { return mOk; }

private:
  uint8_t* mBuffer = nullptr;
  ZCOMemArchive mArchive;
  bool mOk = false;
};

// Sets global 0 to `start` (four instructions), then adds 1 to it for ever, four instructions a
// turn: after 32 instructions it holds start + 7, after 64 start + 15.
Bytes counter(int32_t start) {
  ScriptAsm a;
  a.setGlobals(1);
  a.pushInt(start).store(0, 0).op(op::kOpDrop).op(op::kOpNop);
  a.label("top").inc(0, 0).op(op::kOpDrop).op(op::kOpNop).jump("top");
  return a.build();
}

std::vector<EventWatcher*> childrenOf(TViewObjPtrListT& group) {
  std::vector<EventWatcher*> out;
  for (auto* n = group.mChildren.begin(); n != group.mChildren.end(); n = n->mNext)
    out.push_back(static_cast<EventWatcher*>(static_cast<TNameRef*>(n->mValue)));
  return out;
}

void dropChildren(TViewObjPtrListT& group) {
  const std::vector<EventWatcher*> watchers = childrenOf(group);
  group.mChildren.clear();
  for (EventWatcher* w : watchers) delete w;
}

int32_t global0(const EventWatcher& w) { return const_cast<EventWatcher&>(w).mInterpreter->mVars.at(0).asInt(); }

TEST(EventWatcher, EveryScriptOfTheStagesFoldersRunsThirtyTwoInstructionsPerMovementPass) {
  kvr::fixtures::ArchiveBuilder common("common");
  common.addFile(common.addDirectory(0, "sp"), "first.sb", counter(1000));
  kvr::fixtures::ArchiveBuilder scene("scene");
  const size_t sp = scene.addDirectory(scene.addDirectory(0, "map"), "sp");
  scene.addFile(sp, "one.sb", counter(1));
  scene.addFile(sp, "notes.txt", counter(50));
  scene.addFile(sp, "two.sbx", counter(7));  // the extension only begins with the letters: still a script
  Mounted commonVolume(common), sceneVolume(scene);
  ASSERT_TRUE(commonVolume.ok());
  ASSERT_TRUE(sceneVolume.ok());

  TViewObjPtrListT group("events");
  EXPECT_EQ(makeStageEventWatchers(&group), 3);
  const std::vector<EventWatcher*> watchers = childrenOf(group);
  ASSERT_EQ(watchers.size(), 3u);
  // The common folder's scripts come first, each watcher under the default name.
  const int32_t starts[] = {1000, 1, 7};
  for (size_t i = 0; i < watchers.size(); ++i) {
    EXPECT_STREQ(watchers[i]->mName, "<EventWatcher>");
    ASSERT_NE(watchers[i]->mInterpreter, nullptr) << i;
    EXPECT_EQ(watchers[i]->mInterpreter->mOwner, watchers[i]) << "the builtins act for the watcher";
    EXPECT_EQ(watchers[i]->mInterpreter->mValues.capacity(), 32);
    EXPECT_EQ(watchers[i]->mInterpreter->mVars.capacity(), 32);
    EXPECT_EQ(watchers[i]->mInterpreter->mCalls.capacity(), 32);
  }
  EXPECT_STREQ(watchers[1]->mScript->fileName(), "/scene/map/sp/one.sb") << "reports name the whole path";

  TGfxContext context;
  for (uint32_t pass : {uint32_t{kZSGPassCalc}, kZSGPassViewCalc | kZSGPassDraw, kZSGPassEntry | kZSGPassDrawBuf})
    group.perform(pass, context);
  for (EventWatcher* w : watchers) EXPECT_EQ(global0(*w), 0) << "only the movement pass runs scripts";
  group.perform(kZSGPassControl, context);
  for (size_t i = 0; i < watchers.size(); ++i) EXPECT_EQ(global0(*watchers[i]), starts[i] + 7) << i;
  group.perform(kZSGPassControl | kZSGPassCalc, context);
  for (size_t i = 0; i < watchers.size(); ++i) EXPECT_EQ(global0(*watchers[i]), starts[i] + 15) << i;
  dropChildren(group);
}

TEST(EventWatcher, AMissingScriptLeavesAWatcherThatNeverRunsAndAnEndedScriptStaysIdle) {
  kvr::fixtures::ArchiveBuilder scene("scene");
  ScriptAsm ending;
  ending.setGlobals(1);
  ending.pushInt(5).store(0, 0).op(op::kOpDrop).native("exit", 0).pushInt(9).store(0, 0).op(op::kOpEnd);
  scene.addFile(scene.addDirectory(0, "ev"), "end.sb", ending.build());
  Mounted volume(scene);
  ASSERT_TRUE(volume.ok());
  TGfxContext context;

  EventWatcher missing("<EventWatcher>", "/scene/ev/none.sb");
  EXPECT_EQ(missing.mScript, nullptr);
  EXPECT_EQ(missing.mInterpreter, nullptr);
  missing.perform(kZSGPassControl, context);  // nothing to run, nothing to crash on

  EventWatcher bare;
  EXPECT_STREQ(bare.mName, "<EventWatcher>");
  EXPECT_EQ(bare.mInterpreter, nullptr);
  bare.perform(kZSGPassControl, context);

  EventWatcher ended("<EventWatcher>", "/scene/ev/end.sb");
  ASSERT_NE(ended.mInterpreter, nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    ended.perform(kZSGPassControl, context);
    EXPECT_EQ(global0(ended), 5) << frame;
    EXPECT_EQ(ended.mInterpreter->mValues.count(), 1) << "exit's result only; nothing ran after it";
  }
}

}  // namespace
