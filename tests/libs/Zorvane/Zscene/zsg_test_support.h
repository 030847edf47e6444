// Shared by the scene-graph tests: the engine factory in force, a trace of the calls the framework
// makes into the PC layer and the 3D library, and a view object that records its passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGPort.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/fifo.h"

namespace zsg_test {

inline std::vector<std::string>& trace() {
  static std::vector<std::string> lines;
  return lines;
}

inline std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// Packet buffers are numbered handles, never dereferenced.
inline Z3DPacketBuffer* bufferHandle(std::uintptr_t n) { return reinterpret_cast<Z3DPacketBuffer*>(n); }
inline std::uintptr_t bufferNumber(Z3DPacketBuffer* b) { return reinterpret_cast<std::uintptr_t>(b); }

// Every hook records itself; packet buffers are numbered from 1 in creation order.
inline void installTracingHooks() {
  resetZSGPort();
  ZSGPortHooks& port = ZSGPort();
  port.configureMode = [](const ZSGRenderMode& m) { trace().push_back("configureMode " + hex(m.tvMode)); };
  port.queueFrameBuffer = [](void* fb) { trace().push_back("queueFrameBuffer"); };
  port.setBlanking = [](bool blank) { trace().push_back(blank ? "blank" : "unblank"); };
  port.commitSettings = [] { trace().push_back("commit"); };
  port.copyDisplay = [](void*, bool clear) { trace().push_back(std::string("copyDisplay clear=") + (clear ? "1" : "0")); };
  port.copyClear = [](std::uint32_t, std::uint32_t) { trace().push_back("copyClear"); };
  static std::uintptr_t buffers;
  buffers = 0;
  ZSGModelLibrary& lib = ZSGModels();
  lib = {};
  lib.newPacketBuffer = [](std::uint32_t buckets) { return bufferHandle(++buffers); };
  lib.clearPacketBuffer = [](Z3DPacketBuffer* b) { trace().push_back("clear " + std::to_string(bufferNumber(b))); };
  lib.drawPacketBuffer = [](Z3DPacketBuffer* b) { trace().push_back("draw " + std::to_string(bufferNumber(b))); };
  lib.setOpaqueBuffer = [](Z3DPacketBuffer* b) { trace().push_back("opaque " + std::to_string(bufferNumber(b))); };
  lib.setTranslucentBuffer = [](Z3DPacketBuffer* b) {
    trace().push_back("translucent " + std::to_string(bufferNumber(b)));
  };
  lib.setDrawMode = [](std::uint32_t mode) { trace().push_back("drawMode " + std::to_string(mode)); };
  lib.setViewMatrix = [](const Mtx) { trace().push_back("viewMatrix"); };
  lib.resetDrawState = [] { trace().push_back("resetDrawState"); };
  trace().clear();
}

// Records "name flags" for every perform call.
class TTraceObj : public TViewObj {
public:
  explicit TTraceObj(const char* name, std::uint16_t mask = 0) : TViewObj(name) { mPassMask = mask; }
  void perform(std::uint32_t passFlags, TGfxContext& context) override {
    trace().push_back(std::string(mName) + " " + hex(passFlags));
  }
};

// The engine's own factory as the process-wide one, and tracing hooks, for each test.
class SceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    TNameRefFactory::setInstance(&mFactory);
    installTracingHooks();
  }
  void TearDown() override {
    // The GX calls of the passes only fill the FIFO block; nothing decodes them here.
    nimbus::gx::fifo::clear_buffer();
    TNameRefFactory::setInstance(nullptr);
    resetZSGPort();
    ZSGModels() = {};
  }
  // Loads a root block from bytes kept alive by the fixture.
  TNameRef* loadRoot(std::vector<std::uint8_t> bytes, ZSPMemoryInputStream* stream = nullptr) {
    mBytes.push_back(std::move(bytes));
    ZSPMemoryInputStream local;
    ZSPMemoryInputStream& s = stream != nullptr ? *stream : local;
    s.setMemory(mBytes.back().data(), static_cast<std::int32_t>(mBytes.back().size()));
    return mFactory.loadRoot(s);
  }

  TNameRefFactory mFactory;
  std::vector<std::vector<std::uint8_t>> mBytes;
};

// The names of a group's children in order.
template <class Group>
std::vector<std::string> childNames(const Group& group) {
  std::vector<std::string> names;
  for (auto* n = group.mChildren.begin(); n != group.mChildren.end(); n = n->mNext)
    names.push_back(static_cast<TNameRef*>(n->mValue)->mName);
  return names;
}

}  // namespace zsg_test
