// The script machine: loading and checking binaries, the native and handle tables, the interpreter's
// budget, run control, operators and call frames, and the core and actor builtins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Strategic/ActorManager.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpcActorNatives.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "Strategic/script/SpineBase.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "Zstream/ZSPStream.h"
#include "port/build_info.h"
#include "Zcore/ZCOMemArchive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/scene/scene_writer.h"
#include "tools/fixtures/script/script_writer.h"

namespace {

using kvr::fixtures::SceneBlock;
using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;
using Bytes = std::vector<uint8_t>;

// One loaded script and its interpreter (budget 32, stacks of 32 unless told otherwise).
struct Loaded {
  // Wraps the built bytes, binds the builtins through init(), then makes an interpreter whose
  // three stacks share the one capacity caps. Nothing runs yet: a test calls interp->run() itself,
  // and may first bind natives, push values or change the budget.
  explicit Loaded(const ScriptAsm& a, TNameRef* owner = nullptr, int32_t budget = 32, int32_t caps = 32)
      : bin(a.build()), script(bin.data(), static_cast<uint32_t>(bin.size()), "test.sb") {
    script.init();
    interp = std::make_unique<TSpcInterpreter>(&script, owner, budget, caps, caps, caps);
  }
  // Reads the value stack's top without popping it, so several checks in a row see the same value.
  TSpcValue top() const { return interp->mValues.top(); }
  // Has to stay declared ahead of script: members are initialised in declaration order and script
  // is built over bin.data(). Destruction runs the other way, so the interpreter goes first, then
  // the script, then the bytes they were built on.
  Bytes bin;
  TSpcActorScript script;
  std::unique_ptr<TSpcInterpreter> interp;
};

// Returns what f prints to standard output. GoogleTest allows one standard output capture at a
// time, so f must not capture on its own, and an EventRun, which captures in its constructor,
// cannot be built inside it.
std::string captured(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

// Reads a word in the host's byte order, which is how header and tables stand once TSpcScript has
// wrapped the binary; op::scriptField reads the file's order instead. The memcpy avoids an
// unaligned access through the byte vector.
uint32_t hostWord(const Bytes& bin, uint32_t off) {
  uint32_t v;
  std::memcpy(&v, bin.data() + off, 4);
  return v;
}

// ---- binaries and tables ----

TEST(ScriptBinary, WrappingTwiceSwapsOnceAndLeavesCodeAndTextAlone) {
  ScriptAsm a;
  a.pushString("abc").native("yield", 0).op(op::kOpEnd);
  a.addString("second");
  // The untouched copy is kept because wrapping swaps words in place, inside the caller's buffer.
  // The string table's offset has to be read from this copy too: after the swap op::scriptField
  // would no longer find file order in bin.
  const Bytes original = a.build();
  Bytes bin = original;
  const uint32_t stringTable = op::scriptField(original, 8);
  TSpcScript first(bin.data(), static_cast<uint32_t>(bin.size()), "a.sb");
  const Bytes afterFirst = bin;
  TSpcScript second(bin.data(), static_cast<uint32_t>(bin.size()), "a.sb");
  EXPECT_EQ(bin, afterFirst) << "the second wrap must find the mark and leave the binary alone";
  EXPECT_EQ(hostWord(bin, 4), 28u);
  EXPECT_EQ(hostWord(bin, 12), 2u);
  // Table entries are offsets into the text pool, 4 bytes each. The first text takes 4 bytes with
  // its zero, so the second entry holds 4.
  EXPECT_EQ(hostWord(bin, stringTable + 4), 4u) << "second string starts after \"abc\\0\"";
  EXPECT_EQ(hostWord(bin, 0), hostWord(original, 0)) << "word 0 is never swapped";
  EXPECT_TRUE(std::equal(original.begin() + 28, original.begin() + stringTable, bin.begin() + 28)) << "code untouched";
  ASSERT_NE(second.string(1), nullptr);
  EXPECT_STREQ(second.string(1), "second");
  // Two strings exist, at indices 0 and 1; an index equal to the count is already out of range and
  // gives null.
  EXPECT_EQ(second.string(2), nullptr);
}

TEST(ScriptBinary, BadBinariesAreRefusedWholeNamingTheFile) {
  ScriptAsm a;
  a.pushString("text").native("yield", 0).op(op::kOpEnd);
  const Bytes good = a.build();
  const uint32_t size = static_cast<uint32_t>(good.size());
  const uint32_t symbols = op::scriptField(good, 16);
  struct Case { const char* what; uint32_t offset; uint32_t value; uint32_t cutTo; };
  // Each row patches one word of a good binary: offset 4 is the code offset, 8 and 12 the string
  // table and its count, 16 and 20 the symbol table and its count. The string count 0x40000001
  // times 4 bytes is 2^32 + 4, which wraps to 4 in 32 bits, so a bound check must not multiply in
  // 32 bits. The header is 28 bytes, so the row cut to 20 loses part of it; its patch only writes
  // back the value already there.
  const Case cases[] = {
      {"code offset past the end", 4, size + 1, 0},
      {"string table past the end", 8, size + 4, 0},
      {"string count too large", 12, 0x40000001, 0},
      {"symbol table past the end", 16, size, 0},
      {"symbol count too large", 20, 0x0CCCCCCD, 0},
      {"string with no end", symbols - 4 - 8, size, 0},
      {"name with no end", symbols + 4, size, 0},
      {"tables overlap", 8, symbols, 0},
      {"shorter than the header", 4, 28, 20},
      {"last name loses its end", size - 4, 0x79696578, 0},  // "yiex": the file's last byte is no zero
  };
  for (const Case& c : cases) {
    Bytes bin = good;
    op::setScriptField(bin, c.offset, c.value);
    if (c.cutTo != 0) bin.resize(c.cutTo);
    // Taken after the patch and the cut, so the comparison below shows whether the loader swapped
    // any word before it found the fault. A half-swapped binary would fail it.
    const Bytes before = bin;
    std::unique_ptr<TSpcScript> script;
    const std::string report = captured(
        [&] { script = std::make_unique<TSpcScript>(bin.data(), static_cast<uint32_t>(bin.size()), "bad.sb"); });
    EXPECT_EQ(script->binary(), nullptr) << c.what;
    EXPECT_EQ(bin, before) << c.what << ": a refused binary is left as it was";
    EXPECT_NE(report.find("bad.sb"), std::string::npos) << c.what << ": " << report;
    // A refused script is still an object that callers may init and run. Both calls must do
    // nothing harmful, and the program counter stays at 0.
    script->init();
    TSpcInterpreter interp(script.get(), nullptr, 32, 8, 8, 8);
    interp.run();
    EXPECT_EQ(interp.mPC, 0u) << c.what;
  }
}

// Tables and pools end the file, so every cut of it loses a table's end or a name's terminator:
// each shorter copy is refused whole (each copy has exactly its own bytes, so a read past the cut
// shows under the address checker).
TEST(ScriptBinary, EveryCutOfABinaryIsRefused) {
  ScriptAsm a;
  // The second "tail" is written with true, which gives it a pool entry of its own. The equality
  // then has to compare texts; comparing indices or pointers would give 0.
  a.pushString("tail").pushString("tail", true).op(op::kOpEq).native("yield", 0).op(op::kOpEnd);
  const Bytes whole = a.build();
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    // A fresh allocation of exactly cut bytes per round: the loader rewrites what it is given, and
    // a larger buffer would hide a read past the cut. For cut 0 a null pointer is passed in place
    // of the empty array.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[cut]);
    std::memcpy(bytes.get(), whole.data(), cut);
    std::unique_ptr<TSpcScript> script;
    captured([&] { script = std::make_unique<TSpcScript>(cut == 0 ? nullptr : bytes.get(), static_cast<uint32_t>(cut), "cut.sb"); });
    script->init();
    TSpcInterpreter interp(script.get(), nullptr, 32, 8, 8, 8);
    captured([&] { interp.run(); });
    if (cut < whole.size()) {
      EXPECT_EQ(script->binary(), nullptr) << cut;
      EXPECT_EQ(interp.mPC, 0u) << cut;
    } else {
      ASSERT_NE(script->binary(), nullptr);
      // The run stops at the yield, so two values remain: the comparison's 1 at position 0 and the
      // yield's 0 above it.
      EXPECT_EQ(interp.mValues.top().mInt, 0) << "yield's result";
      EXPECT_EQ(interp.mValues.at(0).mInt, 1) << "the same text in two places compares equal";
    }
  }
}

// The hash is h = h * 3 + byte, with the byte sign-extended. "ab" gives 97 * 3 + 98 = 389, and
// "\xFF\x41" gives -1 * 3 + 65 = 62. With unsigned bytes, as plain char is on some platforms, the
// second would be 255 * 3 + 65 = 830 and names with high bytes would not match their stored
// hashes.
TEST(ScriptBinary, NamesHashWithSignedBytes) {
  const struct { const char* name; uint32_t hash; } cases[] = {
      {"", 0}, {"ab", 97 * 3 + 98}, {"\x80", 0xFFFFFF80u}, {"\xFF\x41", static_cast<uint32_t>(-1 * 3 + 65)},
  };
  for (const auto& c : cases) EXPECT_EQ(TSpcScript::hashName(c.name), c.hash) << c.name;
}

// These follow the contract of a native: take exactly the n arguments off the stack and push one
// result. The scripts rely on it, since each call is followed by code that expects one value. The
// differing results also keep the function bodies distinct, so that no linker folds two of them
// into one address, which the table tests compare.
void nativeA(TSpcInterpreter* i, uint32_t n) { i->popArgs(n); i->pushInt(11); }
void nativeB(TSpcInterpreter* i, uint32_t n) { i->popArgs(n); i->pushInt(22); }
void nativeUnused(TSpcInterpreter* i, uint32_t n) { i->popArgs(n); i->pushInt(33); }
void nativeProbe(TSpcInterpreter* i, uint32_t n) { i->popArgs(n); i->pushInt(44); }

TEST(ScriptBinary, BindingDuplicatesNullsAndSharedIndices) {
  ScriptAsm a;
  // The call makes "twice" symbol 0, and addSymbol appends without merging equal names. So 1 is
  // the second "twice", 2 is "cleared", 3 is "b_" and 4 is "ab"; the checks below use these
  // indices.
  a.native("twice", 0).op(op::kOpEnd);
  a.addSymbol("twice");
  a.addSymbol("cleared");
  a.addSymbol("b_");  // the same hash as "ab": 98 * 3 + 95 = 97 * 3 + 98
  a.addSymbol("ab");
  Loaded one(a), two(a);
  // Guards the collision itself: if the hash changed so that the two names differed, the check
  // after it would pass without testing the name comparison.
  ASSERT_EQ(one.script.symbolHash(3), one.script.symbolHash(4));
  one.script.bindNative("ab", nativeB);
  EXPECT_EQ(one.script.symbolNative(3), 0u) << "a name with the same hash is not the same name";
  EXPECT_EQ(SpcPortGetNative(one.script.symbolNative(4)), &nativeB);
  one.script.bindNative("twice", nativeA);
  two.script.bindNative("twice", nativeA);
  EXPECT_NE(one.script.symbolNative(0), 0u);
  EXPECT_EQ(one.script.symbolNative(0), two.script.symbolNative(0)) << "one function, one index";
  EXPECT_EQ(one.script.symbolNative(1), 0u) << "only the first record of a name is bound";
  EXPECT_EQ(SpcPortGetNative(one.script.symbolNative(0)), &nativeA);

  one.script.bindNative("cleared", nativeB);
  EXPECT_NE(one.script.symbolNative(2), 0u);
  // Binding null takes an earlier binding back to 0, the index that stands for no native.
  one.script.bindNative("cleared", nullptr);
  EXPECT_EQ(one.script.symbolNative(2), 0u);

  // A name the script does not use leaves the function out of the table (nothing else registers it).
  one.script.bindNative("nowhere", nativeUnused);
  for (uint32_t i = 1; i <= 1024; ++i) ASSERT_NE(SpcPortGetNative(i), &nativeUnused) << i;
  // The table still accepts a new function here, so nativeUnused is missing because its name
  // matched no symbol and not because the table was full. Registering the same function again
  // gives the same index, and valid indices run from 1 to 1024.
  const uint32_t probe = SpcPortRegisterNative(nativeProbe);
  EXPECT_EQ(SpcPortGetNative(probe), &nativeProbe);
  EXPECT_EQ(SpcPortRegisterNative(nativeProbe), probe);
  EXPECT_EQ(SpcPortRegisterNative(nullptr), 0u);
  EXPECT_EQ(SpcPortGetNative(0), nullptr);
  EXPECT_EQ(SpcPortGetNative(1025), nullptr);
}

// A native index written in the file names whatever the process table holds there (another
// subsystem's builtin, expecting another owner): only natives the script bound may run.
int gSneakyRuns = 0;
void nativeSneaky(TSpcInterpreter* i, uint32_t n) { i->popArgs(n); ++gSneakyRuns; i->pushInt(55); }

TEST(ScriptBinary, NativeIndicesTheFileHoldsRunNothing) {
  // The function is put in the process-wide table directly, without any script binding it, so that
  // a real and valid index exists for the file to name.
  const uint32_t index = SpcPortRegisterNative(nativeSneaky);
  ScriptAsm a;
  a.addSymbol("forged", index);
  a.pushInt(1).native("forged", 1).native("twice", 0).op(op::kOpEnd);
  gSneakyRuns = 0;
  Loaded s(a);
  ASSERT_EQ(s.script.symbolNative(0), index) << "the file's word is kept";
  s.interp->run();
  EXPECT_EQ(gSneakyRuns, 0);
  // Both symbols are unbound at this point. The call to "forged" drops its argument 1 and gives 0,
  // and the call to "twice" gives 0, which makes two values.
  ASSERT_EQ(s.interp->mValues.count(), 2);
  EXPECT_EQ(s.interp->mValues.at(0).mInt, 0) << "like an unbound symbol: arguments dropped, 0 given";
  // Bound by this script, the same index runs.
  s.script.bindNative("twice", nativeSneaky);
  // The end instruction left the budget at 0, which stops a script for good, so a second run needs
  // the program counter and both budget fields set back. The value stack is left as it is, since
  // only gSneakyRuns is checked afterwards.
  s.interp->mPC = 0;
  s.interp->mBudget = s.interp->mBudgetLeft = 32;
  s.interp->run();
  EXPECT_EQ(gSneakyRuns, 2) << "the forged symbol now names a native the script bound";
}

TEST(ScriptBinary, HandlesAreStableAndNeverDangle) {
  // The table deals in addresses alone and does not read the objects, so plain ints serve as well
  // as engine objects.
  int objects[3];
  EXPECT_EQ(SpcPortPtrToInt(nullptr), 0u);
  const uint32_t h0 = SpcPortPtrToInt(&objects[0]);
  const uint32_t h1 = SpcPortPtrToInt(&objects[1]);
  EXPECT_NE(h0, 0u);
  EXPECT_NE(h0, h1);
  EXPECT_EQ(SpcPortPtrToInt(&objects[0]), h0) << "the same object keeps its handle";
  EXPECT_EQ(SpcPortIntToPtr(static_cast<int32_t>(h1)), &objects[1]);
  // (The largest handles belong to a generation no entry reaches.)
  for (int32_t bad : {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    EXPECT_EQ(SpcPortIntToPtr(bad), nullptr) << bad;
    EXPECT_FALSE(SpcPortHandleIssued(bad)) << bad;
  }

  // A destroyed object's handle reads as null for good, even when its address is used again.
  SpcPortForgetPtr(&objects[0]);
  EXPECT_EQ(SpcPortIntToPtr(static_cast<int32_t>(h0)), nullptr);
  const uint32_t again = SpcPortPtrToInt(&objects[0]);
  EXPECT_NE(again, h0);
  EXPECT_EQ(SpcPortIntToPtr(static_cast<int32_t>(h0)), nullptr);
  EXPECT_EQ(SpcPortIntToPtr(static_cast<int32_t>(h1)), &objects[1]) << "other handles keep their objects";
  // The table belongs to the process and these objects to this stack frame. Entries left behind
  // would give a later object at the same address an old handle.
  SpcPortForgetPtr(&objects[0]);
  SpcPortForgetPtr(&objects[1]);
}

// Objects that come and go stage after stage must never fill the table, and the handle of a gone
// object must stay null even while its entry serves another object.
TEST(ScriptBinary, ForgottenEntriesServeLaterObjectsUnderNewHandles) {
  static char places[6000];
  std::vector<int32_t> old;
  for (int i = 0; i < 6000; ++i) {
    // Each object is forgotten before the next one is registered, so at most one entry is in use
    // at a time, although 6000 objects pass through.
    const int32_t h = static_cast<int32_t>(SpcPortPtrToInt(&places[i]));
    ASSERT_EQ(SpcPortIntToPtr(h), &places[i]) << i;
    SpcPortForgetPtr(&places[i]);
    old.push_back(h);
  }
  char a, b;
  const int32_t ha = static_cast<int32_t>(SpcPortPtrToInt(&a));
  SpcPortForgetPtr(&a);
  const int32_t hb = static_cast<int32_t>(SpcPortPtrToInt(&b));
  EXPECT_EQ(SpcPortIntToPtr(hb), &b);
  EXPECT_EQ(SpcPortIntToPtr(ha), nullptr) << "the entry now serves b; a's handle must not reach it";
  const int32_t ha2 = static_cast<int32_t>(SpcPortPtrToInt(&a));
  EXPECT_NE(ha2, ha);
  EXPECT_NE(ha2, hb);
  // Two things are asked of an old handle: it resolves to null, and it still counts as issued. The
  // game builtins depend on the difference: for an issued handle of a gone object they give their
  // defaults, while a handle that was not issued stops the script.
  for (int32_t h : {old[0], old[4095], old[4096], old[5999], ha}) {
    EXPECT_EQ(SpcPortIntToPtr(h), nullptr) << h;
    EXPECT_TRUE(SpcPortHandleIssued(h)) << h << ": a gone object's handle is no forgery";
  }
  SpcPortForgetPtr(&a);
  SpcPortForgetPtr(&b);

  // More comings and goings than one entry has generations: handles stay positive and valid.
  char c;
  int bad = 0;
  // One address is registered and forgotten until the generation part of its entry's handle has
  // wrapped. Handles travel through scripts as signed integers, and a value of 0 or below reads as
  // no object, so the wrap must not reach the sign bit or give 0. Failures are counted and checked
  // once, to keep 600000 rounds from printing a line each.
  for (int i = 0; i < 600000; ++i) {
    const int32_t h = static_cast<int32_t>(SpcPortPtrToInt(&c));
    bad += h <= 0 || SpcPortIntToPtr(h) != &c;
    SpcPortForgetPtr(&c);
  }
  EXPECT_EQ(bad, 0);
}

// The lookup slot of an object: x = p ^ (p >> 33), times 0xFF51AFD7ED558CCD, x ^= x >> 29, low 14 bits.
uint32_t homeSlot(const void* p) {
  // Repeats the table's own hash, so it has to change along with it. If the two differ, the
  // objects picked below no longer collide, and the collision test passes without testing
  // anything. The mask 0x3FFF gives 16384 slots.
  uint64_t x = reinterpret_cast<uintptr_t>(p);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 29;
  return static_cast<uint32_t>(x & 0x3FFF);
}

// Forgetting an object in the middle of a run of colliding slots keeps every other object findable
// under its own handle (a lost one would be given a second handle).
TEST(ScriptBinary, ForgettingInsideACollisionRunKeepsTheOthersFindable) {
  static char area[1 << 18];
  // The area has 262144 addresses for 16384 slots, about 16 per slot, so finding three for one
  // slot and one for the next is practically certain. Only the addresses are used.
  std::vector<std::vector<char*>> byHome(0x4000);
  for (char& c : area)
    if (byHome[homeSlot(&c)].size() < 3) byHome[homeSlot(&c)].push_back(&c);
  // Three objects that share a slot with a fourth homed in the next: a run in the middle, and one
  // that wraps past the last slot.
  auto runAt = [&](uint32_t from, uint32_t to) {
    // Returns the first slot with three addresses whose neighbour has at least one, and 0 when
    // there is none, which is why neither range searched starts at 0. The mask makes slot 0 the
    // neighbour of the last slot.
    for (uint32_t b = from; b < to; ++b)
      if (byHome[b].size() == 3 && !byHome[(b + 1) & 0x3FFF].empty()) return b;
    return 0u;
  };
  // The second range is the last three slots. Four objects starting at 0x3FFD fill 0x3FFD, 0x3FFE,
  // 0x3FFF and then 0, so a run from any of these bases crosses the end of the table.
  for (uint32_t base : {runAt(100, 8000), runAt(0x3FFD, 0x4000)}) {
    ASSERT_NE(base, 0u);
    const std::vector<char*>& same = byHome[base];
    const std::vector<char*>& next = byHome[(base + 1) & 0x3FFF];
    // With free slots around base b, probing in this order puts same[0] at b, same[1] at b + 1,
    // next[0] at b + 2 because its home is taken, and same[2] at b + 3. Merely emptying b would
    // end the search for same[1] at once, while moving next[0] back to b would put it before its
    // own home slot.
    const std::vector<char*> order = {same[0], same[1], next[0], same[2]};
    std::vector<uint32_t> handles;
    for (char* p : order) handles.push_back(SpcPortPtrToInt(p));
    for (size_t gone = 0; gone < order.size(); ++gone) {
      SpcPortForgetPtr(order[gone]);
      for (size_t i = gone + 1; i < order.size(); ++i) {
        // Asking for the handle again doubles as the lookup: an object the table can no longer
        // find would be registered anew and come back with a different handle. The loop ends with
        // all four forgotten, so the next base starts clean.
        EXPECT_EQ(SpcPortPtrToInt(order[i]), handles[i]) << base << ": after forgetting " << gone << ", object " << i;
        EXPECT_EQ(SpcPortIntToPtr(static_cast<int32_t>(handles[i])), order[i]);
      }
    }
  }
}

// ---- the interpreter ----

TEST(ScriptRun, BudgetYieldExitAndEnd) {
  {  // 32 one-byte instructions per run; the 33rd starts the next run
    ScriptAsm a;
    for (int i = 0; i < 100; ++i) a.op(op::kOpNop);
    Loaded s(a);
    s.interp->run();
    EXPECT_EQ(s.interp->mPC, 32u);
    // The run used its whole budget and then refilled it, so the next run gets another 32
    // instructions and stops at byte 64.
    EXPECT_EQ(s.interp->mBudgetLeft, 32);
    s.interp->run();
    EXPECT_EQ(s.interp->mPC, 64u);
  }
  {  // a yield ends the run after the call; the next run starts with the instruction after it
    ScriptAsm a;
    a.op(op::kOpNop).op(op::kOpNop).native("yield", 3);
    const uint32_t after = a.here();
    a.pushInt(7).op(op::kOpEnd);
    Loaded s(a);
    // The three arguments are pushed from outside, since the script itself contains only the call.
    // The yield takes them off and leaves its own result.
    s.interp->mValues.push(TSpcValue::makeInt(1));
    s.interp->mValues.push(TSpcValue::makeInt(2));
    s.interp->mValues.push(TSpcValue::makeInt(3));
    s.interp->run();
    EXPECT_EQ(s.interp->mPC, after);
    EXPECT_EQ(s.interp->mValues.count(), 1) << "yield drops its three arguments and leaves 0";
    EXPECT_EQ(s.top().mInt, 0);
    s.interp->run();
    // The yield's 0 is still at position 0, so the 7 pushed by the second run lands at position 1.
    EXPECT_EQ(s.interp->mValues.at(1).mInt, 7);
  }
  for (bool viaNative : {true, false}) {  // "exit" and opcode 39 stop the script for good
    ScriptAsm a;
    a.op(op::kOpNop);
    if (viaNative) a.native("exit", 0); else a.op(op::kOpEnd);
    const uint32_t stopAt = a.here();
    a.pushInt(1).pushInt(2);
    Loaded s(a);
    // Running three times shows that the stop lasts. A yield would let the second run go on to the
    // pushes; here the budget itself is 0, and the program counter stays just past the stopping
    // instruction.
    for (int r = 0; r < 3; ++r) s.interp->run();
    EXPECT_EQ(s.interp->mPC, stopAt) << viaNative;
    EXPECT_EQ(s.interp->mBudget, 0) << viaNative;
    EXPECT_EQ(s.interp->mBudgetLeft, 0) << viaNative;
  }
}

// lock; a loop of 100 rounds; unlock: all in one run of 32.
ScriptAsm lockedLoop(int rounds, bool unlock) {
  ScriptAsm a;
  a.setGlobals(1);
  a.native("lock", 0).op(op::kOpDrop);
  // A round is seven instructions, so 100 rounds take about 700 against a budget of 32. The
  // increment leaves its new value on the stack, hence the drop. The loop ends once the variable
  // is no longer below rounds, so it stops at exactly rounds.
  a.label("top").inc(0, 0).op(op::kOpDrop).pushVar(0, 0).pushInt(rounds).op(op::kOpLt).jumpIfFalse("out").jump("top");
  a.label("out");
  if (unlock) a.native("unlock", 0).op(op::kOpDrop);
  a.label("rest");
  // The 40 nops outlast any budget of 32 that is left after the unlock, so the first run ends
  // among them. The end instruction is not reached and the budget is still above 0 when the test
  // looks.
  for (int i = 0; i < 40; ++i) a.op(op::kOpNop);
  a.op(op::kOpEnd);
  return a;
}

TEST(ScriptRun, LockedStretchesDoNotCountButCannotRunForever) {
  Loaded s(lockedLoop(100, true));
  s.interp->run();
  EXPECT_EQ(s.interp->mVars.at(0).mInt, 100);
  EXPECT_EQ(s.interp->mLocked, 0u);
  EXPECT_GT(s.interp->mBudget, 0) << "the script goes on after the locked stretch";

  // A loop that never unlocks is reported and stopped instead of holding the frame forever.
  ScriptAsm forever;
  forever.native("lock", 0).label("spin").jump("spin");
  Loaded f(forever);
  const std::string report = captured([&] { f.interp->run(); });
  EXPECT_EQ(f.interp->mBudget, 0);
  EXPECT_NE(report.find("test.sb"), std::string::npos) << report;
}

// The type decides which expected value counts: with 0 the test compares i, with 1 it compares f,
// and the other field is ignored.
struct OpCase {
  const char* what;
  TSpcValue a, b;
  op::ScriptOp code;
  int32_t type;
  int32_t i;   // expected integer (type 0)
  float f;     // expected float (type 1)
};

TSpcValue I(int32_t v) { return TSpcValue::makeInt(v); }
TSpcValue F(float v) { return TSpcValue::makeFloat(v); }

// Pushes the two operands through the script's own push opcodes.
void pushOperand(ScriptAsm& a, const TSpcValue& v, const char* text) {
  // The text is used for string operands alone. It always gets a new pool entry, so two operands
  // with equal text still sit at different places.
  if (v.mType == TSpcValue::kInt) a.pushInt(v.mInt);
  else if (v.mType == TSpcValue::kFloat) a.pushFloat(v.mFloat);
  else a.pushString(text, true);
}

TEST(ScriptRun, OperatorTable) {
  const int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const TSpcValue S = TSpcValue::makeString("");  // a string operand; its text comes from `texts`
  struct Row { OpCase c; const char* ta; const char* tb; };
  // Shift counts use their low five bits: 33 acts as 1, so 3 << 33 is 6, and -31 also acts as 1,
  // so 6 >> -31 is 3. Remainders and bit operators truncate floats first: 7 % -2.9 is 7 % -2 = 1,
  // and 12 | 3.9 is 12 | 3 = 15. Strings count as 0 except when two are tested for equality.
  // Division and remainder by 0 give 0, and min / -1 gives min, cases that are undefined for plain
  // C++ integers.
  const Row rows[] = {
      {{"7/2", I(7), I(2), op::kOpDiv, 0, 3, 0}, "", ""},
      {{"7.0/2", F(7), I(2), op::kOpDiv, 1, 0, 3.5f}, "", ""},
      {{"-7/2 truncates", I(-7), I(2), op::kOpDiv, 0, -3, 0}, "", ""},
      {{"-7%2", I(-7), I(2), op::kOpMod, 0, -1, 0}, "", ""},
      {{"7.5%2", F(7.5f), I(2), op::kOpMod, 0, 1, 0}, "", ""},
      {{"7%-2.9", I(7), F(-2.9f), op::kOpMod, 0, 1, 0}, "", ""},
      {{"max+1 wraps", I(kMax), I(1), op::kOpAdd, 0, kMin, 0}, "", ""},
      {{"min-1 wraps", I(kMin), I(1), op::kOpSub, 0, kMax, 0}, "", ""},
      {{"1.5*int", F(1.5f), I(3), op::kOpMul, 1, 0, 4.5f}, "", ""},
      {{"string+string", S, S, op::kOpAdd, 0, 0, 0}, "ab", "cd"},
      {{"string+float", S, F(2.5f), op::kOpAdd, 1, 0, 2.5f}, "ab", ""},
      {{"5/0", I(5), I(0), op::kOpDiv, 0, 0, 0}, "", ""},
      {{"min/-1", I(kMin), I(-1), op::kOpDiv, 0, kMin, 0}, "", ""},
      {{"5%0", I(5), I(0), op::kOpMod, 0, 0, 0}, "", ""},
      {{"min%-1", I(kMin), I(-1), op::kOpMod, 0, 0, 0}, "", ""},
      {{"3<<33", I(3), I(33), op::kOpShl, 0, 6, 0}, "", ""},
      {{"1<<31", I(1), I(31), op::kOpShl, 0, kMin, 0}, "", ""},
      {{"-8>>33", I(-8), I(33), op::kOpShr, 0, -4, 0}, "", ""},
      {{"-1>>31", I(-1), I(31), op::kOpShr, 0, -1, 0}, "", ""},
      {{"6>>-31", I(6), I(-31), op::kOpShr, 0, 3, 0}, "", ""},
      {{"and", I(12), I(10), op::kOpAnd, 0, 8, 0}, "", ""},
      {{"or", I(12), F(3.9f), op::kOpOr, 0, 15, 0}, "", ""},
      {{"same text elsewhere ==", S, S, op::kOpEq, 0, 1, 0}, "abc", "abc"},
      {{"texts !=", S, S, op::kOpNe, 0, 1, 0}, "abc", "abd"},
      {{"abc > abd compares 0 > 0", S, S, op::kOpGt, 0, 0, 0}, "abc", "abd"},
      {{"abc <= abd compares 0 <= 0", S, S, op::kOpLe, 0, 1, 0}, "abc", "abd"},
      {{"string == 0", S, I(0), op::kOpEq, 0, 1, 0}, "x", ""},
      {{"1 == 1.0", I(1), F(1), op::kOpEq, 0, 1, 0}, "", ""},
      {{"2 > 1.5", I(2), F(1.5f), op::kOpGt, 0, 1, 0}, "", ""},
      {{"-1 < 0 signed", I(-1), I(0), op::kOpLt, 0, 1, 0}, "", ""},
      {{"3 >= 3", I(3), I(3), op::kOpGe, 0, 1, 0}, "", ""},
      {{"NaN == NaN", F(nan), F(nan), op::kOpEq, 0, 0, 0}, "", ""},
      {{"NaN != NaN", F(nan), F(nan), op::kOpNe, 0, 1, 0}, "", ""},
      {{"NaN <= 1", F(nan), I(1), op::kOpLe, 0, 0, 0}, "", ""},
      {{"0.5 and 1 (0.5 is false)", F(0.5f), I(1), op::kOpLAnd, 0, 0, 0}, "", ""},
      {{"0 or 2", I(0), I(2), op::kOpLOr, 0, 1, 0}, "", ""},
  };
  for (const Row& r : rows) {
    ScriptAsm a;
    pushOperand(a, r.c.a, r.ta);
    pushOperand(a, r.c.b, r.tb);
    a.op(r.c.code).op(op::kOpEnd);
    Loaded s(a);
    s.interp->run();
    // An operator takes both operands and leaves one value, whatever their types. A count of 2 or
    // 0 would shift every later instruction's operands.
    ASSERT_EQ(s.interp->mValues.count(), 1) << r.c.what;
    EXPECT_EQ(s.top().mType, r.c.type) << r.c.what;
    if (r.c.type == TSpcValue::kInt) EXPECT_EQ(s.top().mInt, r.c.i) << r.c.what;
    else EXPECT_EQ(s.top().mFloat, r.c.f) << r.c.what;
    EXPECT_GT(s.interp->mPC, 0u);
    EXPECT_EQ(s.interp->mBudget, 0) << r.c.what << ": only the end opcode stops it";
  }
}

TEST(ScriptRun, UnaryOperatorsAndTruth) {
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  // Results are compared as raw bits because 0.0 == -0.0 holds for floats, so an ordinary
  // comparison could not see the sign bit flip.
  struct Case { const char* what; TSpcValue v; op::ScriptOp code; int32_t type; uint32_t bits; };
  const Case cases[] = {
      {"-5", I(5), op::kOpNeg, 0, static_cast<uint32_t>(-5)},
      {"-min wraps", I(kMin), op::kOpNeg, 0, static_cast<uint32_t>(kMin)},
      {"-0.0 flips the sign bit", F(0.0f), op::kOpNeg, 1, 0x80000000u},
      {"-string stays", TSpcValue::makeString(""), op::kOpNeg, 2, 0},
      {"not 0.5", F(0.5f), op::kOpNot, 0, 1},
      {"not 2", I(2), op::kOpNot, 0, 0},
      {"not string", TSpcValue::makeString(""), op::kOpNot, 0, 1},
  };
  for (const Case& c : cases) {
    ScriptAsm a;
    pushOperand(a, c.v, "s");
    a.op(c.code).op(op::kOpEnd);
    Loaded s(a);
    s.interp->run();
    EXPECT_EQ(s.top().mType, c.type) << c.what;
    if (c.type == TSpcValue::kString) {
      EXPECT_STREQ(s.top().mString, "s") << c.what;
    } else {
      const TSpcValue v = s.top();
      uint32_t bits;
      // Reading mInt also serves for a float result, as the integer and float members share their
      // storage.
      std::memcpy(&bits, &v.mInt, 4);
      EXPECT_EQ(bits, c.bits) << c.what;
    }
  }
  // Jump-if-false on 0.5 jumps; increments keep the type.
  ScriptAsm a;
  a.setGlobals(2);
  // Truth is taken from the integer part, so 0.5 counts as false and the jump skips the push of
  // 99. The increment then takes 1.25 to 2.25 without turning it into an integer, while variable
  // 0, an integer 0 from the start, goes to -1.
  a.pushFloat(0.5f).jumpIfFalse("taken").pushInt(99).op(op::kOpEnd);
  a.label("taken").pushFloat(1.25f).store(0, 1).inc(0, 1).op(op::kOpDrop).dec(0, 0).op(op::kOpEnd);
  Loaded s(a);
  s.interp->run();
  EXPECT_EQ(s.top().mInt, -1) << "the jump was taken, then global 0 went to -1";
  EXPECT_EQ(s.interp->mVars.at(1).mType, TSpcValue::kFloat);
  EXPECT_EQ(s.interp->mVars.at(1).mFloat, 2.25f);
}

TEST(ScriptRun, CallFramesArgumentsLocalsAndRecursion) {
  ScriptAsm a;
  a.setGlobals(2);
  a.pushInt(100);                       // a caller's value that stays below the result
  // pair(1, 2) multiplies its first argument by 10 into the local and adds the second: 1 * 10 + 2
  // = 12. Had the arguments been laid out in reverse, the result would be 21.
  a.pushInt(1).pushInt(2).call("pair", 2).store(0, 0);
  a.pushInt(5).call("fact", 1).store(0, 1);
  a.reserve(5);                         // at the top level: nothing
  a.op(op::kOpEnd);
  // pair(x, y) = x * 10 + y, with a local holding x * 10
  a.label("pair").enter(1).reserve(1).pushVar(1, 0).pushInt(10).op(op::kOpMul).store(1, 2);
  // A frame's slots hold the arguments first, in the order pushed, and then the reserved locals:
  // with two arguments the local is slot 2.
  a.pushVar(1, 2).pushVar(1, 1).op(op::kOpAdd).op(op::kOpRet);
  a.label("fact").enter(1).reserve(0).pushVar(1, 0).pushInt(1).op(op::kOpLe).jumpIfFalse("rec");
  a.pushInt(1).op(op::kOpRet);
  // n is pushed before the recursive call and waits on the value stack below its argument n - 1.
  // The callee must consume only that argument and leave one result, so that the multiplication
  // finds n and fact(n - 1); from 5 this gives 120.
  a.label("rec").pushVar(1, 0).pushVar(1, 0).pushInt(1).op(op::kOpSub).call("fact", 1).op(op::kOpMul).op(op::kOpRet);
  Loaded s(a);
  // The default budget of 32 is too small for the recursion, so the script goes on over several
  // runs, with open call frames kept between them. The limit of 20 keeps a script that does not
  // end from hanging the test.
  for (int r = 0; r < 20 && s.interp->mBudget != 0; ++r) s.interp->run();
  EXPECT_EQ(s.interp->mVars.at(0).mInt, 12) << "(L, 0) = 1 and (L, 1) = 2";
  EXPECT_EQ(s.interp->mVars.at(1).mInt, 120);
  EXPECT_EQ(s.interp->mVars.count(), 2) << "frames and top-level reserve leave only the globals";
  EXPECT_EQ(s.interp->mValues.count(), 1);
  EXPECT_EQ(s.top().mInt, 100);
  EXPECT_EQ(s.interp->mCalls.count(), 0);
  EXPECT_EQ(s.interp->mDisplay[1], 0) << "display restored";
}

TEST(ScriptRun, StacksDropAndReadBottomAndUnboundSymbolsGiveZero) {
  ScriptAsm a;
  for (int i = 1; i <= 5; ++i) a.pushInt(i);  // capacity 4: the fifth push is dropped
  a.native("nobody", 2);                      // unbound: 4 and 3 go, 0 comes
  a.op(op::kOpDrop).op(op::kOpDrop).op(op::kOpDrop).op(op::kOpDrop);  // the last pop reads the bottom
  a.op(op::kOpEnd);
  // With capacity 4 the stack holds 1 2 3 4. The unbound call takes 4 and 3 and gives 0, which
  // leaves 1 2 0; of the four drops, the last finds the stack empty.
  Loaded s(a, nullptr, 32, 4);
  s.interp->run();
  EXPECT_EQ(s.interp->mValues.count(), 0);
  // Popping lowers the count but does not wipe the slots, so the old contents can still be read by
  // position.
  EXPECT_EQ(s.interp->mValues.at(0).mInt, 1);
  EXPECT_EQ(s.interp->mValues.at(2).mInt, 0) << "the native's result replaced the third value";
  EXPECT_EQ(s.interp->mValues.pop().mInt, 1) << "a pop from an empty stack reads position 0";

  // Stacks with no room at all: every push is dropped and nothing outside is read.
  ScriptAsm b;
  b.pushInt(1).call("f", 2).label("f").enter(0).reserve(2).pushVar(0, 0).op(op::kOpRet).op(op::kOpEnd);
  Loaded none(b, nullptr, 32, 0);
  captured([&] { none.interp->run(); });
  // No push was stored, and the call and reserve found no room either. The script stops at the
  // variable read, before it reaches the return.
  EXPECT_EQ(none.interp->mValues.count(), 0);
  EXPECT_EQ(none.interp->mBudget, 0) << "the variable read has no slot";
}

TEST(ScriptRun, BadOperandsStopTheScriptWithAReport) {
  struct Case { const char* what; std::function<void(ScriptAsm&)> write; };
  const Case cases[] = {
      {"string beyond the pool", [](ScriptAsm& a) { a.op(op::kOpPushString).raw({0, 0, 0, 9}); }},
      {"symbol beyond the table", [](ScriptAsm& a) { a.op(op::kOpNative).raw({0, 0, 1, 0, 0, 0, 0, 0}); }},
      {"variable level 4", [](ScriptAsm& a) { a.pushVar(4, 0); }},
      {"variable beyond the slots", [](ScriptAsm& a) { a.store(0, 32); }},
      {"variable far beyond", [](ScriptAsm& a) { a.inc(3, 0xFFFFFFFF); }},
      {"enter level 7", [](ScriptAsm& a) { a.enter(7); }},
      // a function that returns without entering a level pops the frame base (5 globals) as its level
      {"return with a bad level", [](ScriptAsm& a) { a.setGlobals(5); a.call("f", 0).label("f").op(op::kOpRet); }},
      {"operand cut by the end", [](ScriptAsm& a) { a.raw({op::kOpPushInt, 0, 0}); }},
      {"jump outside the code", [](ScriptAsm& a) { a.raw({op::kOpJump, 0x7F, 0, 0, 0}); }},
      {"code runs off the end", [](ScriptAsm& a) { a.op(op::kOpNop); }},
  };
  for (const Case& c : cases) {
    ScriptAsm a;
    c.write(a);
    // The two cases are picked out by their text, so renaming one in the table means renaming it
    // here as well.
    const bool cut = std::string(c.what) == "operand cut by the end" || std::string(c.what) == "code runs off the end";
    // A sound tail that would yield forever: only the bad instruction can stop the script.
    if (!cut) a.label("tail").native("yield", 0).op(op::kOpDrop).jump("tail");
    Bytes bin = a.build();
    // Cut the tables off so the code is the last thing in the file.
    const uint32_t end = op::scriptField(bin, 8);
    if (cut) {
      // Neither of these scripts has strings or symbols, so both tables are empty and may start at
      // the very end of the file. The loader accepts that, and the fault shows only when the code
      // is run.
      for (uint32_t off : {8u, 16u}) op::setScriptField(bin, off, end);
      bin.resize(end);
    }
    TSpcScript script(bin.data(), static_cast<uint32_t>(bin.size()), "broken.sb");
    script.init();
    TSpcInterpreter interp(&script, nullptr, 32, 32, 32, 32);
    // The script is built outside the capture, so the file name found in the report comes from
    // running it. The second run shows that the script stays stopped.
    const std::string report = captured([&] { interp.run(); interp.run(); });
    EXPECT_EQ(interp.mBudget, 0) << c.what;
    EXPECT_NE(report.find("broken.sb"), std::string::npos) << c.what << ": " << report;
  }
}

// ---- builtins ----

TEST(ScriptBuiltins, Conversions) {
  struct Case { const char* what; std::function<void(ScriptAsm&)> args; uint32_t argc; const char* name;
                int32_t type; int32_t i; float f; };
  // Types are numbered 0 integer, 1 float and 2 string, which are also the values typeof gives.
  // Without an argument the result is integer 0; of several, the first counts. Text is not parsed:
  // int("12") is 0. A float beyond the integer range is clamped, since converting it directly is
  // undefined in C++.
  const Case cases[] = {
      {"int(-2.7)", [](ScriptAsm& a) { a.pushFloat(-2.7f); }, 1, "int", 0, -2, 0},
      {"int(string)", [](ScriptAsm& a) { a.pushString("12"); }, 1, "int", 0, 0, 0},
      {"int()", [](ScriptAsm&) {}, 0, "int", 0, 0, 0},
      {"int(5.9, 7) keeps the first", [](ScriptAsm& a) { a.pushFloat(5.9f).pushInt(7); }, 2, "int", 0, 5, 0},
      {"int(huge) saturates", [](ScriptAsm& a) { a.pushFloat(1e20f); }, 1, "int", 0, 2147483647, 0},
      {"float(3)", [](ScriptAsm& a) { a.pushInt(3); }, 1, "float", 1, 0, 3.0f},
      {"float(string)", [](ScriptAsm& a) { a.pushString("4"); }, 1, "float", 1, 0, 0.0f},
      {"typeof(string)", [](ScriptAsm& a) { a.pushString("s"); }, 1, "typeof", 0, 2, 0},
      {"typeof(1.0)", [](ScriptAsm& a) { a.pushFloat(1); }, 1, "typeof", 0, 1, 0},
      {"typeof()", [](ScriptAsm&) {}, 0, "typeof", 0, 0, 0},
  };
  for (const Case& c : cases) {
    ScriptAsm a;
    c.args(a);
    a.native(c.name, c.argc).op(op::kOpEnd);
    Loaded s(a);
    s.interp->run();
    ASSERT_EQ(s.interp->mValues.count(), 1) << c.what;
    EXPECT_EQ(s.top().mType, c.type) << c.what;
    if (c.type == 0) EXPECT_EQ(s.top().mInt, c.i) << c.what;
    else EXPECT_EQ(s.top().mFloat, c.f) << c.what;
  }
}

// A nerve machine and model a test can see into.
struct FakeNerve : TNerveBase {
  // Returning false means not done yet, so the machine would keep this nerve as the current one;
  // CountedNerve below returns true at its last step.
  bool execute(TSpineBase*) const override { return false; }
};
struct ActorRig {
  TLiveActor actor{"<scripted>"};
  // The initialiser also hangs the new machine on the actor, so it has to come after actor. The
  // builtins reach it through actor.mSpine.
  TSpineBase& spine = *(actor.mSpine = new TSpineBase(&actor));
  std::vector<std::pair<int, std::string>> animations;
  std::vector<std::pair<int, float>> rates;
  // The hooks are lambdas without captures and find their rig through this pointer, so only one
  // rig may be in use at a time.
  static ActorRig* current;
  ActorRig() {
    current = this;
    gSpcActorParts.setAnimation = [](TLiveActor&, int kind, const char* n) { current->animations.emplace_back(kind, n); };
    gSpcActorParts.setAnimationRate = [](TLiveActor&, int kind, float r) { current->rates.emplace_back(kind, r); };
  }
  // Puts the default hooks back, so that later tests do not record into a rig that is gone.
  ~ActorRig() { gSpcActorParts = SpcActorParts(); }
};
ActorRig* ActorRig::current = nullptr;

TEST(ScriptBuiltins, SrtReadsAndWritesTheOwner) {
  ActorRig rig;
  rig.actor.mPosition = {1.0f, 2.5f, 3.0f};
  ScriptAsm a;
  // The arguments are kind, axis and value; kind 0 is position, 1 rotation and 2 scale, and axes 0
  // to 2 are x, y and z. This -90 is overwritten by the infinite angle further down, so the wrap
  // of a negative angle is checked by the second script.
  a.pushInt(1).pushInt(1).pushInt(-90).native("setSRT", 3).op(op::kOpDrop);
  a.pushInt(1).pushInt(2).pushInt(720).native("setSRT", 3).op(op::kOpDrop);
  a.pushInt(1).pushInt(0).pushFloat(359.5f).native("setSRT", 3).op(op::kOpDrop);
  a.pushInt(2).pushString("z").pushFloat(4.0f).native("setSRT", 3).op(op::kOpDrop);  // string axis = x
  a.pushInt(0).pushInt(3).pushInt(9).native("setSRT", 3).op(op::kOpDrop);            // no axis 3
  a.pushInt(0).pushInt(1).native("getSRT", 2);
  a.pushInt(3).pushInt(0).native("getSRT", 2);
  a.pushInt(1).pushInt(1).pushFloat(std::numeric_limits<float>::infinity()).native("setSRT", 3).op(op::kOpDrop);
  a.op(op::kOpEnd);
  // The script has 37 instructions, more than the default budget of 32, so it needs the larger one
  // to finish in a single run.
  Loaded s(a, &rig.actor, 1000);
  s.interp->run();
  EXPECT_EQ(rig.actor.mRotation.y, 0.0f) << "an infinite angle cannot spin the wrap forever";
  EXPECT_EQ(rig.actor.mRotation.z, 0.0f) << "720 wraps to 0";
  EXPECT_EQ(rig.actor.mRotation.x, 359.5f);
  EXPECT_EQ(rig.actor.mScale.x, 4.0f);
  EXPECT_EQ(rig.actor.mScale.z, 1.0f);
  EXPECT_EQ(rig.actor.mPosition.x, 1.0f);
  ASSERT_EQ(s.interp->mValues.count(), 2);
  EXPECT_EQ(s.interp->mValues.at(0).mType, TSpcValue::kFloat);
  EXPECT_EQ(s.interp->mValues.at(0).mFloat, 2.5f);
  EXPECT_EQ(s.interp->mValues.at(1).mType, TSpcValue::kInt) << "getSRT(3, 0) is integer 0";

  ScriptAsm b;
  // Angles are brought into the range from 0 up to but not including 360: -90 + 360 = 270, just as
  // 720 became 0 and 359.5 stayed.
  b.pushInt(1).pushInt(1).pushInt(-90).native("setSRT", 3).op(op::kOpEnd);
  Loaded t(b, &rig.actor);
  t.interp->run();
  EXPECT_EQ(rig.actor.mRotation.y, 270.0f);
}

TEST(ScriptBuiltins, NervesAnimationsAndRates) {
  ActorRig rig;
  // Static, because the registry keeps plain pointers to them; they are taken out again at the end
  // of the test.
  static FakeNerve n0, n1, n2, n3;
  SpcRegisterScriptNerve(0, &n0);
  SpcRegisterScriptNerve(1, &n1);
  SpcRegisterScriptNerve(2, &n2);
  SpcRegisterScriptNerve(106, &n3);
  SpcRegisterScriptNerve(107, &n3);  // outside the table: ignored
  ScriptAsm a;
  // The ids 0, 1 and 2 suspend one another in turn, 107 finds no nerve and changes nothing, and
  // 106 suspends n2. That leaves n3 current over a stack of n0, n1 and n2.
  for (int id : {0, 1, 2, 107, 106}) a.pushInt(id).native("pushNerve", 1).op(op::kOpDrop);
  // An integer is no animation name, so the hook is still called, with an empty text.
  a.pushInt(7).native("setBck", 1).op(op::kOpDrop);
  a.pushString("walk").native("setBtp", 1).op(op::kOpDrop);
  a.pushString("glow").native("setBlk", 1).op(op::kOpDrop);
  // The first argument picks the kind: 1 is Btp, and a string counts as 0, which is Bck. Kind 2
  // reaches no hook, so three calls record two rates. The last result is not dropped, which
  // accounts for the single value at the end.
  a.pushInt(1).pushFloat(0.5f).native("setAnmRate", 2).op(op::kOpDrop);
  a.pushString("x").pushFloat(2.0f).native("setAnmRate", 2).op(op::kOpDrop);
  a.pushInt(2).pushFloat(3.0f).native("setAnmRate", 2);
  a.op(op::kOpEnd);
  Loaded s(a, &rig.actor, 1000);
  s.interp->run();
  EXPECT_EQ(getNerveByScriptId(107), nullptr);
  EXPECT_EQ(rig.spine.mCurrent, &n3);
  EXPECT_EQ(rig.spine.mLatest, &n2);
  ASSERT_EQ(rig.spine.getStackCount(), 3) << "each push suspends the nerve it interrupts";
  EXPECT_EQ(rig.spine.mStack.mEntries[0], &n0);
  EXPECT_EQ(rig.spine.mStack.mEntries[1], &n1);
  EXPECT_EQ(rig.spine.mStack.mEntries[2], &n2);
  EXPECT_EQ(rig.spine.mStep, 0);
  const std::vector<std::pair<int, std::string>> anims = {
      {SpcActorParts::kAnmBck, ""}, {SpcActorParts::kAnmBtp, "walk"}, {SpcActorParts::kAnmBlk, "glow"}};
  EXPECT_EQ(rig.animations, anims);
  const std::vector<std::pair<int, float>> rates = {{SpcActorParts::kAnmBtp, 0.5f}, {SpcActorParts::kAnmBck, 2.0f}};
  EXPECT_EQ(rig.rates, rates);
  EXPECT_EQ(s.interp->mValues.count(), 1);
  EXPECT_EQ(s.top().mInt, 0);
  for (int id : {0, 1, 2, 106}) SpcRegisterScriptNerve(id, nullptr);
}

// A nerve that is done after a given number of steps.
struct CountedNerve : TNerveBase {
  explicit CountedNerve(int steps) : steps(steps) {}
  // mStep is 0 during the first call, hence the + 1: with steps = 1 the nerve is done at its first
  // update, with steps = 2 at its second, when mStep is 1.
  bool execute(TSpineBase* spine) const override { return spine->mStep + 1 >= steps; }
  int steps;
};

TEST(ScriptBuiltins, TheNerveMachineResumesSavedNervesThenReportsABrokenChain) {
  TSpineBase spine(nullptr);
  const CountedNerve first(1), second(2);
  spine.pushNerve(&first);
  spine.pushNerve(&second);  // first is saved
  // First update: second runs at step 0, is not done, and the step goes to 1. Second update: it is
  // done, and no nerve is current. Third update: first is taken off the stack, starts at step 0
  // and is done at once. The fourth has neither a current nor a saved nerve, which is the broken
  // chain.
  spine.update();
  EXPECT_EQ(spine.mCurrent, &second);
  EXPECT_EQ(spine.mStep, 1);
  spine.update();
  EXPECT_EQ(spine.mCurrent, nullptr) << "second is done after two steps";
  EXPECT_EQ(spine.mLatest, &second);
  spine.update();
  EXPECT_EQ(spine.mLatest, &first) << "the saved nerve ran from step 0 and finished";
  EXPECT_EQ(spine.getStackCount(), 0);
  const std::string report = [&] {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    spine.update();
    return ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  }();
  EXPECT_NE(report.find("TSpineBase : broken nerve chain"), std::string::npos) << report;
}

TEST(ScriptBuiltins, AnOwnerThatIsNoLiveActorStopsTheScript) {
  TNameRef notAnActor("<plain>");
  for (const char* name : {"setSRT", "getSRT", "pushNerve", "setBck", "setAnmRate"}) {
    ScriptAsm a;
    // Called without arguments, so that the owner's type is what stops the script; a missing owner
    // must stop it in the same way.
    a.native(name, 0).pushInt(5).op(op::kOpEnd);
    Loaded s(a, &notAnActor);
    const std::string report = captured([&] { s.interp->run(); });
    EXPECT_EQ(s.interp->mBudget, 0) << name;
    EXPECT_NE(report.find(name), std::string::npos) << report;
    Loaded none(a, nullptr);
    captured([&] { none.interp->run(); });
    EXPECT_EQ(none.interp->mBudget, 0) << name << " without an owner";
  }
}

TEST(ScriptBuiltins, AManagersGroupScriptIsLoadedAndBound) {
  ScriptAsm a;
  a.pushInt(0).pushInt(0).native("getSRT", 2).native("yield", 0).native("nobody", 0).op(op::kOpEnd);
  kvr::fixtures::ArchiveBuilder builder("scene");
  builder.addFile(builder.addDirectory(0, "grp"), "default.sb", a.build());
  builder.addDirectory(0, "empty");
  const Bytes image = builder.build().bytes;
  // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 100 bytes
  // become (100 + 31) / 32 * 32 = 128.
  auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
  std::memcpy(buffer, image.data(), image.size());
  ZCOMemArchive archive;
  ASSERT_TRUE(archive.mountImage(buffer, static_cast<uint32_t>(image.size()), 0));
  {
    std::unique_ptr<TSpcScript> script(SpcLoadGroupScript("/scene/grp"));
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(script->fileName(), "/scene/grp/default.sb");
    ASSERT_EQ(script->symbolCount(), 3u);
    EXPECT_NE(SpcPortGetNative(script->symbolNative(0)), nullptr) << "actor builtin bound";
    EXPECT_NE(SpcPortGetNative(script->symbolNative(1)), nullptr) << "core builtin bound";
    EXPECT_EQ(script->symbolNative(2), 0u);
    // A folder without the script is an ordinary case: the loader gives null and the manager
    // simply runs without one.
    EXPECT_EQ(SpcLoadGroupScript("/scene/empty"), nullptr) << "a folder without a group script";
  }
  {  // a manager loaded from the scene takes the group script of its character's folder
    SceneBlock root("GroupObj", "root");
    // The characters come first, ahead of the managers that refer to them by name, and this order
    // gives the positions used below: the managers are children 2 and 3.
    root.child(SceneBlock("SmplChara", "with").str("/scene/grp")).child(SceneBlock("SmplChara", "without").str("/scene/empty"));
    root.child(SceneBlock("LiveManager", "scripted").str("with").u32(1));
    root.child(SceneBlock("LiveManager", "plain").str("without").u32(1));
    const Bytes scene = root.build();
    TRuvNameRefGen factory;
    TNameRefFactory* saved = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    ZSPMemoryInputStream stream(scene.data(), static_cast<int32_t>(scene.size()));
    auto* group = dynamic_cast<TViewObjPtrListT*>(factory.loadRoot(stream));
    // Restored before the first assertion, because a failed ASSERT leaves the test at once and
    // would leave the global instance pointing at this local factory.
    TNameRefFactory::setInstance(saved);
    ASSERT_NE(group, nullptr);
    std::vector<TNameRef*> children;
    for (auto* n = group->mChildren.begin(); n != group->mChildren.end(); n = n->mNext)
      children.push_back(static_cast<TNameRef*>(n->mValue));
    ASSERT_EQ(children.size(), 4u);
    auto* scripted = dynamic_cast<LiveManager*>(children[2]);
    auto* plain = dynamic_cast<LiveManager*>(children[3]);
    ASSERT_NE(scripted, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(scripted->mScript, nullptr);
    EXPECT_STREQ(scripted->mScript->fileName(), "/scene/grp/default.sb");
    EXPECT_NE(SpcPortGetNative(scripted->mScript->symbolNative(0)), nullptr) << "actor builtins bound";
    EXPECT_EQ(plain->mScript, nullptr);
    // The pointers were copied out beforehand, since clearing the list drops its nodes. Each name
    // is a separate array made by loading and has to be freed while its object still exists to
    // give the pointer.
    group->mChildren.clear();
    for (TNameRef* child : children) {
      delete[] child->mName;
      delete child;
    }
    delete[] group->mName;
    delete group;
  }
  // The archive was mounted over this buffer, so it has to let go of the image before the memory
  // is freed.
  archive.unmountImage();
  std::free(buffer);
}

using GameScript = TSpcEventScript;

// Four actors in a list that serves as the root of a temporary global factory, which lets the
// builtins find them by name. The list holds pointers to members of this struct, so a Scene must
// stay where it was built.
struct Scene {
  Scene() {
    saved = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    factory.mRoot = &root;
    for (TLiveActor* a : {&centre, &nearA, &farB, &npc}) root.append(a);
    nearA.mPosition = {100.0f, 0.0f, 0.0f};   // exactly at the radius
    farB.mPosition = {0.0f, 101.0f, 0.0f};
    // The NPC type is the distance of the kind from 0x4000001, so getNPCType reports 7 for this
    // actor.
    npc.mActorKind = 0x4000001 + 7;
  }
  ~Scene() {
    TNameRefFactory::setInstance(saved);
    // The next test's Scene may lie at the same addresses, so these entries must not outlive it.
    // The cast matters: handles are kept under the address of the TNameRef part, which need not
    // equal that of the whole actor.
    for (TLiveActor* a : {&centre, &nearA, &farB, &npc}) SpcPortForgetPtr(static_cast<TNameRef*>(a));
  }
  TNameRefFactory factory;
  TNameRefFactory* saved;
  TNameRefPtrListT root{"root"};
  TLiveActor centre{"centre"}, nearA{"nearA"}, farB{"farB"}, npc{"npc"};
};

// A named object destroyed by its owner (the stage taking it down) leaves its handle reading as no
// object: the builtins give their defaults and report nothing, and a later object at the same
// address gets a handle of its own.
TEST(ScriptGameBuiltins, AHandleToADestroyedObjectReadsAsNone) {
  auto* gone = new TLiveActor("gone");
  const int32_t handle = static_cast<int32_t>(SpcHandleOf(gone));
  ASSERT_EQ(SpcPortIntToPtr(handle), static_cast<TNameRef*>(gone));
  delete gone;
  EXPECT_EQ(SpcPortIntToPtr(handle), nullptr);
  // The allocator may well place this object where the last one was. Since deleting forgot the old
  // entry, the same address then still gets a new handle.
  auto* next = new TLiveActor("next");
  EXPECT_NE(static_cast<int32_t>(SpcHandleOf(next)), handle);
  EXPECT_EQ(SpcPortIntToPtr(handle), nullptr);

  ScriptAsm a;
  a.pushInt(handle).native("getNameRefName", 1);
  a.pushInt(handle).native("getNPCType", 1);
  a.op(op::kOpEnd);
  Bytes bin = a.build();
  TSpcEventScript script(bin.data(), static_cast<uint32_t>(bin.size()), "event.sb");
  script.init();
  TSpcInterpreter interp(&script, nullptr, 32, 32, 32, 32);
  // An empty report is part of the contract: a handle whose object is gone is not an error of the
  // script, so the builtins quietly give "" and -1.
  EXPECT_EQ(captured([&] { interp.run(); }), "");
  ASSERT_EQ(interp.mValues.count(), 2);
  EXPECT_STREQ(interp.mValues.at(0).asString(), "");
  EXPECT_EQ(interp.mValues.at(1).mInt, -1);
  delete next;
}

// Runs the script once to its end while being built, without an owner and with a budget of 1000,
// and keeps what it printed in report. Members are ordered as in Loaded: the bytes come before the
// script built over them.
struct EventRun {
  explicit EventRun(const ScriptAsm& a) : bin(a.build()), script(bin.data(), static_cast<uint32_t>(bin.size()), "event.sb") {
    script.init();
    interp = std::make_unique<TSpcInterpreter>(&script, nullptr, 1000, 32, 32, 32);
    report = captured([&] { interp->run(); });
  }
  TSpcValue at(int i) const { return interp->mValues.at(i); }
  Bytes bin;
  GameScript script;
  std::unique_ptr<TSpcInterpreter> interp;
  std::string report;
};

TEST(ScriptGameBuiltins, ObjectsByNameAndHandle) {
  Scene scene;
  ScriptAsm a;
  a.pushString("npc").native("getNameRefHandle", 1);                       // 0: handle
  a.pushString("npc").native("getNameRefHandle", 1);                       // 1: the same handle
  a.pushVar(0, 0).op(op::kOpDrop);
  a.pushString("npc").native("getNameRefHandle", 1).native("getNameRefName", 1);  // 2: "npc"
  a.pushString("nobody").native("getNameRefHandle", 1);                    // 3: 0
  a.pushInt(0).native("getNameRefName", 1);                                // 4: ""
  a.pushString("npc").native("getNPCType", 1);                             // 5: 7
  a.pushFloat(1.0f).native("getNPCType", 1);                               // 6: -1 (a float is no object)
  a.pushString("npc").pushInt(1).native("setFlagNPCDontTalk", 2);         // 7
  a.pushString("npc").pushFloat(0.5f).native("setFlagNPCDead", 2);        // 8: 0.5 is false
  a.pushString("centre").pushInt(100).pushString("nearA").pushString("farB").native("isNearActors", 4);  // 9: 2
  a.pushString("centre").pushInt(100).native("isNearActors", 2);           // 10: 0
  a.op(op::kOpEnd);
  // The bit is set beforehand so that the script's setFlagNPCDead with 0.5 has something to clear;
  // otherwise the check for a clear bit would pass even if the call did nothing.
  scene.npc.mLiveFlag |= TLiveActor::LIVE_DEAD;
  EventRun r(a);
  ASSERT_EQ(r.interp->mValues.count(), 11) << r.report;
  EXPECT_NE(r.at(0).mInt, 0);
  EXPECT_EQ(r.at(1).mInt, r.at(0).mInt);
  EXPECT_EQ(SpcPortIntToPtr(r.at(0).mInt), static_cast<TNameRef*>(&scene.npc));
  ASSERT_EQ(r.at(2).mType, TSpcValue::kString);
  EXPECT_STREQ(r.at(2).mString, "npc");
  EXPECT_EQ(r.at(3).mInt, 0);
  EXPECT_STREQ(r.at(4).asString(), "");
  EXPECT_EQ(r.at(4).mType, TSpcValue::kString);
  EXPECT_EQ(r.at(5).mInt, 7);
  EXPECT_EQ(r.at(6).mInt, -1);
  // The distance test includes the radius itself. Without any names to test the result is 0, so
  // the centre alone does not count as 1.
  EXPECT_EQ(r.at(9).mInt, 2) << "the centre, plus nearA at exactly 100; farB at 101 is out";
  EXPECT_EQ(r.at(10).mInt, 0);
  EXPECT_NE(scene.npc.mLiveFlag & SpcNpcDontTalkBit(), 0u);
  EXPECT_EQ(scene.npc.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  EXPECT_EQ(r.report, "") << "no error of the script";
}

TEST(ScriptGameBuiltins, HandlesOfGoneObjectsReadAsNoneAndUnknownHandlesStopTheScript) {
  Scene scene;
  int32_t handle;
  {
    TLiveActor gone("gone");
    handle = static_cast<int32_t>(SpcHandleOf(&gone));
    SpcPortForgetPtr(static_cast<TNameRef*>(&gone));  // what the object's owner does as it goes
  }
  ScriptAsm a;
  a.pushInt(handle).native("getNameRefName", 1);
  a.pushInt(handle).native("getNPCType", 1);
  a.pushInt(handle).pushInt(1).native("setFlagNPCDead", 2);
  a.op(op::kOpEnd);
  EventRun r(a);
  ASSERT_EQ(r.interp->mValues.count(), 3);
  EXPECT_STREQ(r.at(0).asString(), "");
  EXPECT_EQ(r.at(1).mInt, -1);
  EXPECT_EQ(r.interp->mBudget, 0) << "ran on to the end";
  EXPECT_EQ(r.report, "");

  // Neither value was ever issued, so they count as errors of the script and not as gone objects.
  // The builtin still leaves its default -1, but the script stops with a report before it pushes
  // 5.
  for (int32_t bad : {std::numeric_limits<int32_t>::max(), -3}) {
    ScriptAsm b;
    b.pushInt(bad).native("getNPCType", 1).pushInt(5).op(op::kOpEnd);
    EventRun s(b);
    EXPECT_NE(s.report.find("event.sb"), std::string::npos) << bad << ": " << s.report;
    EXPECT_EQ(s.interp->mValues.count(), 1) << "stopped before pushing 5";
    EXPECT_EQ(s.at(0).mInt, -1);
  }
}

TEST(ScriptGameBuiltins, AHandleKeptInAVariableServesLaterRuns) {
  Scene scene;
  ScriptAsm a;
  a.setGlobals(1);
  a.pushString("nearA").native("getNameRefHandle", 1).store(0, 0).native("yield", 0).op(op::kOpDrop);
  a.pushVar(0, 0).native("getNameRefName", 1).op(op::kOpEnd);
  Bytes copy = a.build();
  // Built by hand in place of EventRun, which runs a script only once: this test has to create
  // other handles between two runs of the same interpreter.
  GameScript script(copy.data(), static_cast<uint32_t>(copy.size()), "event.sb");
  script.init();
  TSpcInterpreter interp(&script, nullptr, 32, 32, 32, 32);
  interp.run();
  EXPECT_EQ(interp.mValues.count(), 1) << "stopped at the yield";
  // Asking again for a registered object gives the handle it already has, so this must equal the
  // one the script stored before the yield.
  const uint32_t handle = SpcHandleOf(&scene.nearA);
  SpcHandleOf(&scene.farB);  // other objects get handles between the runs
  interp.run();
  EXPECT_EQ(interp.mVars.at(0).mInt, static_cast<int32_t>(handle));
  ASSERT_EQ(interp.mValues.top().mType, TSpcValue::kString);
  EXPECT_STREQ(interp.mValues.top().mString, "nearA");
}

TEST(ScriptGameBuiltins, LiveActorBitsHitFlagsAndKills) {
  struct Case {
    const char* what;
    std::function<void(ScriptAsm&)> call;
    uint32_t liveSet, liveClear, hitSet, hitClear;
  };
  const uint32_t noCheck = HitActor::kHitNoCheck;
  // Hiding or killing through the first builtins also turns hit checks off, and showing the actor
  // turns them on again. setCollision works inversely: 0 sets the no-check bit and 1 clears it.
  const Case cases[] = {
      {"hide on", [](ScriptAsm& a) { a.pushString("npc").pushInt(1).native("setHide4LiveActor", 2); },
       TLiveActor::LIVE_HIDDEN, 0, noCheck, 0},
      {"hide off", [](ScriptAsm& a) { a.pushString("npc").pushInt(0).native("setHide4LiveActor", 2); },
       0, TLiveActor::LIVE_HIDDEN, 0, noCheck},
      {"dead on", [](ScriptAsm& a) { a.pushString("npc").pushInt(1).native("setDead4LiveActor", 2); },
       TLiveActor::LIVE_DEAD, 0, noCheck, 0},
      {"can be taken", [](ScriptAsm& a) { a.pushString("npc").pushInt(1).native("setFlagNPCCanTaken", 2); },
       SpcNpcCanTakeBit(), 0, 0, 0},
      {"must not be thrown", [](ScriptAsm& a) { a.pushString("npc").pushInt(1).native("setFlagNPCDontThrow", 2); },
       SpcNpcDontThrowBit(), 0, 0, 0},
      {"collision off", [](ScriptAsm& a) { a.pushString("npc").pushInt(0).native("setCollision", 2); }, 0, 0, noCheck, 0},
      {"collision on", [](ScriptAsm& a) { a.pushString("npc").pushInt(1).native("setCollision", 2); }, 0, 0, 0, noCheck},
      {"kill", [](ScriptAsm& a) { a.pushString("npc").native("killShine", 1); },
       TLiveActor::LIVE_DEAD | TLiveActor::LIVE_KILLED, 0, 0, 0},
      {"name by integer finds nothing", [](ScriptAsm& a) { a.pushInt(0).pushInt(1).native("setHide4LiveActor", 2); },
       0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Each call is tried on flags that are all clear and all set. From 0 a stray extra bit shows
    // up; from 0xFFFFFFFF a bit cleared by mistake does. Taking "hide off" from the full start,
    // exactly the hidden bit and the no-check bit must go.
    for (uint32_t start : {0u, 0xFFFFFFFFu}) {
      Scene scene;
      // The dead and killed bits are left out of the full start, so that every row begins with a
      // living actor and the rows that set these bits have something to change.
      scene.npc.mLiveFlag = start & ~(TLiveActor::LIVE_DEAD | TLiveActor::LIVE_KILLED);
      scene.npc.mHitFlags = start;
      const uint32_t live0 = scene.npc.mLiveFlag, hit0 = scene.npc.mHitFlags;
      ScriptAsm a;
      c.call(a);
      a.op(op::kOpEnd);
      EventRun r(a);
      EXPECT_EQ(scene.npc.mLiveFlag, (live0 | c.liveSet) & ~c.liveClear) << c.what << " from " << start;
      EXPECT_EQ(scene.npc.mHitFlags, (hit0 | c.hitSet) & ~c.hitClear) << c.what << " from " << start;
      EXPECT_EQ(r.interp->mValues.count(), 1) << c.what;
    }
  }
  Scene scene;
  scene.npc.mLiveFlag = 0x12;
  ScriptAsm a;
  a.pushString("npc").pushInt(0x30).native("isOnLiveActorFlag", 2);
  a.pushInt(1).pushInt(2).native("setValue2TalkVariable", 2).op(op::kOpEnd);
  EventRun r(a);
  ASSERT_EQ(r.interp->mValues.count(), 2);
  // The result is the masked bits and not a plain 1: 0x12 & 0x30 = 0x10.
  EXPECT_EQ(r.at(0).mInt, 0x10);
  EXPECT_EQ(r.at(1).mInt, 0);
}

TEST(ScriptGameBuiltins, PushNerveByName) {
  Scene scene;
  // The test owns this machine: it deletes it at the end and clears the pointer while the scene's
  // actors are still alive.
  scene.npc.mSpine = new TSpineBase(&scene.npc);
  static FakeNerve nerve;
  SpcRegisterScriptNerve(17, &nerve);
  ScriptAsm a;
  a.pushString("centre").pushInt(17).native("pushNerve4LiveActor", 2);  // no nerve machine: unchanged
  a.pushString("npc").pushInt(200).native("pushNerve4LiveActor", 2);    // no such id
  a.op(op::kOpEnd);
  EventRun r(a);
  EXPECT_EQ(scene.npc.mSpine->mCurrent, nullptr);
  ScriptAsm b;
  b.pushString("npc").pushInt(17).native("pushNerve4LiveActor", 2).op(op::kOpEnd);
  EventRun t(b);
  EXPECT_EQ(scene.npc.mSpine->mCurrent, &nerve);
  SpcRegisterScriptNerve(17, nullptr);
  delete scene.npc.mSpine;
  scene.npc.mSpine = nullptr;
}

TEST(ScriptGameBuiltins, NpcBitsFollowTheRegion) {
  // The European build has each of these bits one position higher, for example 0x10000 becomes
  // 0x20000, so code should ask these functions and not write the constants.
  const bool europe = port::build_region() == port::Region::Europe;
  EXPECT_EQ(SpcNpcDontTalkBit(), europe ? 0x20000u : 0x10000u);
  EXPECT_EQ(SpcNpcDontThrowBit(), europe ? 0x40000000u : 0x20000000u);
  EXPECT_EQ(SpcNpcCanTakeBit(), europe ? 0x200000u : 0x100000u);
}

TEST(ScriptGameBuiltins, SystemFlags) {
  // The store is shared by the whole process and may already exist. For that reason the number of
  // lives is read first and put back at the end.
  if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
  TFlagStore& flags = *TFlagStore::instance();
  const int32_t before = flags.getValue(TFlagStore::kLives);
  ScriptAsm a;
  a.pushInt(TFlagStore::kLives).pushInt(42).native("setSystemFlag", 2).op(op::kOpDrop);
  a.pushInt(TFlagStore::kLives).native("getSystemFlag", 1).op(op::kOpEnd);
  EventRun r(a);
  EXPECT_EQ(r.at(0).mInt, 42);
  EXPECT_EQ(flags.getValue(TFlagStore::kLives), 42);
  flags.setValue(TFlagStore::kLives, before);
}

}  // namespace
