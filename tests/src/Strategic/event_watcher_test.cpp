// Event watchers over synthetic script folders, the goop builtins of the event scripts, and the actor
// builtins reaching a live actor's model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Map/Pollution.h"
#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/EventWatcher.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcActorNatives.h"
#include "System/SmallObjects.h"
#include "Z3D/Z3DAnimation.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/Application.h"
#include "Zcore/ZCOMemArchive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tests/src/Strategic/script_run.h"

namespace {

using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;
using Bytes = std::vector<uint8_t>;

// Sets global 0 to `start` (three instructions), then adds 1 to it once an instruction: after 32
// instructions it holds start + 29, after 64 start + 61.
Bytes counter(int32_t start) {
  ScriptAsm a;
  a.setGlobals(1);
  a.pushInt(start).store(0, 0).op(op::kOpDrop);
  for (int i = 0; i < 100; ++i) a.inc(0, 0);
  a.op(op::kOpEnd);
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
  // A path longer than reports can name is refused with a message rather than cut to another name.
  const std::string longName = std::string(90, 'x') + ".sb";
  scene.addFile(sp, longName, counter(9));
  Mounted commonVolume(common), sceneVolume(scene);
  ASSERT_TRUE(commonVolume.ok());
  ASSERT_TRUE(sceneVolume.ok());

  TViewObjPtrListT group("events");
  testing::internal::CaptureStdout();
  EXPECT_EQ(makeStageEventWatchers(&group), 3);
  const std::string report = testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find(longName + ": the path is too long"), std::string::npos) << report;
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
  for (size_t i = 0; i < watchers.size(); ++i) EXPECT_EQ(global0(*watchers[i]), starts[i] + 29) << i;
  group.perform(kZSGPassControl | kZSGPassCalc, context);
  for (size_t i = 0; i < watchers.size(); ++i) EXPECT_EQ(global0(*watchers[i]), starts[i] + 61) << i;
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

// Runs a script of the event kind once, with a large budget; the value on top at its end.
TSpcValue runEvent(const std::function<void(ScriptAsm&)>& body) {
  return script_test::RunEventScript(body, "event.sb").top;
}

// Bit 0x1 of every layer's flags follows the script; the other bits stay.
TEST(EventStageBuiltins, TheMultipliedGoopBitFollowsTheScriptOnEveryLayer) {
  kvr::fixtures::GoopLayer floor;
  floor.flags = 2;
  kvr::fixtures::GoopLayer wall = floor;
  wall.flags = 0x11;
  wall.minU = 512.0f, wall.maxU = 768.0f;
  Bytes table = kvr::fixtures::goop_table({floor, wall});
  const uint8_t area = gApplication.mCurArea;
  gApplication.mCurArea = 2;
  testing::internal::CaptureStdout();
  auto goop = std::make_unique<TPollution>("goop");
  const bool loaded = goop->loadTable(table.data(), static_cast<uint32_t>(table.size()));
  testing::internal::GetCapturedStdout();
  gApplication.mCurArea = area;
  ASSERT_TRUE(loaded);
  ASSERT_EQ(goop->mModelCount, 2);
  runEvent([](ScriptAsm& a) { a.pushInt(1).native("setGraffitoMultiplied", 1); });
  EXPECT_EQ(goop->layer(0)->mFlags, 3);
  EXPECT_EQ(goop->layer(1)->mFlags, 0x11);
  runEvent([](ScriptAsm& a) { a.pushFloat(0.5f).native("setGraffitoMultiplied", 1); });
  EXPECT_EQ(goop->layer(0)->mFlags, 2) << "0.5 is false";
  EXPECT_EQ(goop->layer(1)->mFlags, 0x10);
}

// Without hooks of its own the script machine animates the owner's model: "setBck" selects the
// joint animation by name and "setAnmRate" kind 0 sets its rate.
TEST(ActorScriptModel, AnimationBuiltinsReachTheOwnersModel) {
  namespace fx = kvr::fixtures::model;
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(0, "walker");
  b.addFile(dir, "default.bmd", fx::model_file(fx::material_row(2)));
  b.addFile(dir, "walk.bck", fx::anim_joints({fx::JointTracks{}}, 10));
  Mounted volume(b);
  ASSERT_TRUE(volume.ok());
  TSmplChara chara;
  std::strcpy(chara.mFolder, "/scene/walker");
  LiveManager manager("walkers");
  manager.mCharacter = &chara;
  manager.mActors = new TLiveActor*[1]();
  manager.mCapacity = 1;
  {
    TLiveActor actor("walker");
    actor.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
    actor.init(&manager);
    ASSERT_NE(actor.mAnmModel, nullptr);
    ASSERT_NE(actor.mAnmModel->getCurAnmIndex(kAnmBck), 0) << "no joint animation before the script";
    ScriptAsm a;
    a.pushString("walk").native("setBck", 1).op(op::kOpDrop);
    a.pushInt(0).pushFloat(0.5f).native("setAnmRate", 2).op(op::kOpEnd);
    Bytes bin = a.build();
    TSpcActorScript script(bin.data(), static_cast<uint32_t>(bin.size()), "walker.sb");
    script.init();
    TSpcInterpreter interp(&script, &actor, 32, 32, 32, 32);
    interp.run();
    EXPECT_EQ(actor.mAnmModel->getCurAnmIndex(kAnmBck), 0) << "the folder's one joint animation";
    const Z3DFramePlayer* frames = actor.mAnmModel->getAnmFrameCtrl(kAnmBck);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->mRate, 0.5f);
  }
  manager.releaseModelData();
}


// Script files that are empty, cut, plain text, a header whose tables lie, and names at the path
// limit: each file named like a script gets a watcher, none of the bad ones runs anything or reads
// outside its file, each is reported by its path, and the good ones run.
TEST(EventWatcher, BadScriptFilesAndPathLimits) {
  kvr::fixtures::ArchiveBuilder scene("scene");
  const size_t sp = scene.addDirectory(scene.addDirectory(0, "map"), "sp");
  Bytes lying = counter(3);
  kvr::fixtures::setScriptField(lying, 20, 0x7FFFFFFF);  // symbol count
  const std::string text = "this is not a script at all";
  // "/scene/map/sp/" is 14 characters: 81 more fill the 95 a path may have, 82 are one too many.
  const std::string longest = std::string(78, 'a') + ".sb";
  const std::string tooLong = std::string(79, 'b') + ".sb";
  scene.addFile(sp, "empty.sb", {});
  const Bytes whole = counter(4);
  scene.addFile(sp, "cut.sb", Bytes(whole.begin(), whole.begin() + 11));
  scene.addFile(sp, "text.sb", Bytes(text.begin(), text.end()));
  scene.addFile(sp, "lying.sb", lying);
  scene.addFile(sp, longest, counter(500));
  scene.addFile(sp, tooLong, counter(600));
  scene.addFile(sp, "%s%n.sb", counter(700));
  scene.addFile(scene.addDirectory(sp, "folder.sb"), "inner.sb", counter(800));  // a folder is no script
  Mounted volume(scene);
  ASSERT_TRUE(volume.ok());

  TViewObjPtrListT group("events");
  testing::internal::CaptureStdout();
  const int32_t made = makeStageEventWatchers(&group);
  const std::string report = testing::internal::GetCapturedStdout();
  EXPECT_EQ(made, 6);
  EXPECT_NE(report.find(tooLong + ": the path is too long"), std::string::npos) << report;
  for (const char* bad : {"/scene/map/sp/cut.sb", "/scene/map/sp/text.sb", "/scene/map/sp/lying.sb"})
    EXPECT_NE(report.find(std::string("script ") + bad + ":"), std::string::npos) << bad << "\n" << report;
  TGfxContext context;
  for (int frame = 0; frame < 3; ++frame) group.perform(kZSGPassControl, context);
  int ran = 0;
  for (EventWatcher* w : childrenOf(group)) {
    if (w->mInterpreter == nullptr || w->mScript->binary() == nullptr) continue;
    ++ran;
    const int32_t start = std::string(w->mScript->fileName()).find('%') != std::string::npos ? 700 : 500;
    EXPECT_EQ(global0(*w), start + 93) << w->mScript->fileName();
  }
  EXPECT_EQ(ran, 2) << "the longest path and the odd name run; the bad files do not";
  dropChildren(group);
}

// Two watchers over one file share its bytes but nothing else: each keeps its own place and
// variables. Loading again replaces the script; a missing path keeps the one the watcher has.
TEST(EventWatcher, WatchersSharingAFileRunApartAndReloadsReplace) {
  kvr::fixtures::ArchiveBuilder scene("scene");
  const size_t ev = scene.addDirectory(0, "ev");
  scene.addFile(ev, "count.sb", counter(10));
  scene.addFile(ev, "other.sb", counter(2000));
  Mounted volume(scene);
  ASSERT_TRUE(volume.ok());
  TGfxContext context;
  EventWatcher first("<EventWatcher>", "/scene/ev/count.sb");
  first.perform(kZSGPassControl, context);
  EventWatcher second("<EventWatcher>", "/scene/ev/count.sb");
  ASSERT_NE(second.mInterpreter, nullptr);
  second.perform(kZSGPassControl, context);
  first.perform(kZSGPassControl, context);
  EXPECT_EQ(global0(first), 10 + 61);
  EXPECT_EQ(global0(second), 10 + 29) << "the second copy starts at the beginning of the swapped file";

  second.loadScript("/scene/ev/none.sb");
  second.loadScript(nullptr);
  ASSERT_NE(second.mInterpreter, nullptr);
  EXPECT_EQ(global0(second), 10 + 29) << "a missing script changes nothing";
  second.loadScript("/scene/ev/other.sb");
  second.perform(kZSGPassControl, context);
  EXPECT_EQ(global0(second), 2000 + 29) << "a new script starts afresh";
  EXPECT_STREQ(second.mScript->fileName(), "/scene/ev/other.sb");
}

}  // namespace
