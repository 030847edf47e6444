// Runs arbitrary script binaries: the loader's checks, then a few frames of the interpreter with the
// core builtins and fake game builtins that hand out, take, forget and check object handles.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"

namespace {

int sObjects[4];
const char* const kNames[] = {"first", "second", "", "last"};

// ("object", n): a handle to one of four objects.
void fakeObject(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::uint32_t n = static_cast<std::uint32_t>(interp->pop().asInt()) & 3;
  interp->pushInt(static_cast<std::int32_t>(SpcPortPtrToInt(&sObjects[n])));
}

// ("name", handle): the object's name; a handle that names no object is an error of the script.
void fakeName(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const TSpcValue v = interp->pop();
  if (v.mType != TSpcValue::kInt) {
    interp->scriptError("\"name\" takes a handle");
    interp->pushInt(0);
    return;
  }
  auto* object = static_cast<int*>(SpcPortIntToPtr(v.mInt));
  if (object == nullptr || object < sObjects || object >= sObjects + 4) {
    interp->scriptError("handle %d names no object", v.mInt);
    interp->pushInt(0);
    return;
  }
  interp->push(TSpcValue::makeString(kNames[object - sObjects]));
}

// ("forget", n): object n goes away, or all four with n = 4; its entry serves the next object.
void fakeForget(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(1, argCount);
  const std::uint32_t n = static_cast<std::uint32_t>(interp->pop().asInt()) % 5;
  if (n == 4) SpcPortForgetRange(sObjects, sObjects + 4);
  else SpcPortForgetPtr(&sObjects[n]);
  interp->pushInt(0);
}

// ("mix", a, b): a float, so values of every type flow back into the script.
void fakeMix(TSpcInterpreter* interp, std::uint32_t argCount) {
  interp->fixArgCount(2, argCount);
  const float b = interp->pop().asFloat();
  const float a = interp->pop().asFloat();
  interp->pushFloat(a * 0.5f + b);
}

class FuzzScript : public TSpcScript {
public:
  using TSpcScript::TSpcScript;
  void bindUserNatives() override {
    bindNative("object", fakeObject);
    bindNative("name", fakeName);
    bindNative("mix", fakeMix);
    bindNative("fake", fakeMix);
    bindNative("forget", fakeForget);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<std::uint8_t> bin(data, data + size);
  FuzzScript script(bin.empty() ? nullptr : bin.data(), static_cast<std::uint32_t>(bin.size()), "fuzz.sb");
  script.init();
  // A second object over the same binary finds it swapped.
  FuzzScript again(bin.empty() ? nullptr : bin.data(), static_cast<std::uint32_t>(bin.size()), "fuzz.sb");
  again.init();
  TSpcInterpreter interp(&again, nullptr, 32, 32, 32, 32);
  interp.mLockedLimit = 4096;  // stuck locked loops end sooner, so more inputs run
  for (int frame = 0; frame < 8; ++frame) interp.run();
  return 0;
}
