// Runs a test's event script once to its end: the body the caller writes, closed by an end
// instruction, on an interpreter with a large budget and 32 slots of each kind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "tools/fixtures/script/script_writer.h"

namespace script_test {

// What a run leaves. A string in `top` or `global0` may point into `image`: keep the run (moving
// it is fine, its image stays put) while reading them.
struct ScriptRun {
  std::int32_t count = 0;  // values left on the stack
  TSpcValue top;           // the stack's top as the interpreter reads it
  TSpcValue global0;       // the first global
  std::string printed;     // standard output of the run, when captured
  std::vector<std::uint8_t> image;
};

enum class Output { kShown, kCaptured };

inline ScriptRun RunEventScript(const std::function<void(kvr::fixtures::ScriptAsm&)>& body, const char* file,
                                Output output = Output::kShown) {
  kvr::fixtures::ScriptAsm a;
  body(a);
  a.op(kvr::fixtures::kOpEnd);
  ScriptRun run;
  run.image = a.build();
  TSpcEventScript script(run.image.data(), static_cast<std::uint32_t>(run.image.size()), file);
  script.init();
  TSpcInterpreter interp(&script, nullptr, 1000, 32, 32, 32);
  if (output == Output::kCaptured) ::testing::internal::CaptureStdout();
  interp.run();
  if (output == Output::kCaptured) run.printed = ::testing::internal::GetCapturedStdout();
  run.count = interp.mValues.count();
  run.top = interp.mValues.top();
  run.global0 = interp.mVars.at(0);
  return run;
}

// Runs a script calling the builtin on the object's handle, its output captured; true when it left
// exactly its result 0.
inline bool RunBuiltinOn(const char* builtin, TNameRef* object) {
  const std::int32_t handle = static_cast<std::int32_t>(SpcHandleOf(object));
  const ScriptRun run = RunEventScript([&](kvr::fixtures::ScriptAsm& a) { a.pushInt(handle).native(builtin, 1); },
                                       "objects.sb", Output::kCaptured);
  return run.count == 1 && run.top.asInt() == 0;
}

}  // namespace script_test
