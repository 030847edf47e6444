// The Japanese program's event scripts: the race music builtins are not bound there, so a call
// drops its arguments and gives integer 0; the other builtins are bound as in every program.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "port/build_info.h"
#include "tools/fixtures/script/script_writer.h"

namespace {

using kvr::fixtures::ScriptAsm;
namespace op = kvr::fixtures;

TEST(EventScriptJapan, RaceMusicIsNotBoundAndItsCallsDropTheirArguments) {
  ASSERT_EQ(port::build_region(), port::Region::Japan);
  ScriptAsm a;
  a.pushInt(1).pushString("x").native("startDidivuvuBGM", 2).pushFloat(2.0f).native("startDidivuvuFanfare", 1);
  a.native("getRestTime", 0).native("setRuvioWaiting", 0).op(op::kOpEnd);
  std::vector<uint8_t> bin = a.build();
  TSpcEventScript script(bin.data(), static_cast<uint32_t>(bin.size()), "race.sb");
  script.init();
  std::vector<std::string> bound;
  for (uint32_t i = 0; i < script.symbolCount(); ++i)
    if (script.boundNative(script.symbolNative(i))) bound.push_back(script.symbolName(i));
  EXPECT_EQ(bound, (std::vector<std::string>{"getRestTime", "setRuvioWaiting"})) << "the player's builtins are bound";
  TSpcInterpreter interp(&script, nullptr, 100, 32, 32, 32);
  interp.run();
  ASSERT_EQ(interp.mValues.count(), 4) << "one integer 0 for each call, nothing of the arguments";
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(interp.mValues.at(i).mType, TSpcValue::kInt) << i;
    EXPECT_EQ(interp.mValues.at(i).mInt, 0) << i;
  }
  EXPECT_EQ(SpcNpcDontTalkBit(), 0x10000u) << "the NPC bits are those of the US program";
  EXPECT_EQ(SpcNpcDontThrowBit(), 0x20000000u);
  EXPECT_EQ(SpcNpcCanTakeBit(), 0x100000u);
}

}  // namespace
