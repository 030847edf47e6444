// The boss trace's class names first met while a stage's solid heap is current: the table of names
// grows without giving the heap a block back (it frees none, and says so), and the names outlive
// the heap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Strategic/liveactor/LiveActor.h"
#include "Strategic/script/SpineBase.h"
#include "Zcore/ZCOMallocScope.h"
#include "port/automation.h"
#include "port/boss_bots.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"

namespace {

// A traced owner: the trace follows classes whose names hold "Boss".
class TBossOfTheHeapPond : public TLiveActor {
public:
  TBossOfTheHeapPond() : TLiveActor("heap pond boss") {}
};
template <int N>
struct TBossHeapNerve : TNerveT<TBossHeapNerve<N>> {
  bool execute(TSpineBase*) const override { return false; }
};
const TNerveBase* const kNerves[] = {TBossHeapNerve<0>::get(), TBossHeapNerve<1>::get(), TBossHeapNerve<2>::get(),
                                     TBossHeapNerve<3>::get(), TBossHeapNerve<4>::get(), TBossHeapNerve<5>::get()};

std::vector<std::string> gLines;

// One update in each nerve, each a new trace line.
void traceEveryNerve(TSpineBase& spine) {
  for (const TNerveBase* nerve : kNerves) {
    spine.setNerve(nerve);
    spine.update();
  }
}

TEST(SpineHeap, TraceNamesMetOnASolidHeapGiveNothingBackAndOutliveIt) {
  setenv("KVR_PORT_BOSSTRACE", "x", 1);
  port::boss::reset();
  gLines.clear();
  // The sink's own lines in host memory, away from the heaps under test.
  port::automation::set_log_sink([](int, const char* line) {
    const ZCOMallocScope hostMemory;
    gLines.emplace_back(line);
  });
  TBossOfTheHeapPond boss;
  TSpineBase spine(&boss);

  ZCOSolidHeap* const heap = makeSolidTestHeap();
  ASSERT_NE(heap, nullptr);
  const std::string said = saidOnHeap(heap, [&] { traceEveryNerve(spine); });
  EXPECT_EQ(said.find("cannot free memory block"), std::string::npos) << said;
  destroySolidTestHeap(heap);

  // The heap's room taken again and scrawled over: the names the trace kept are still whole.
  ZCOSolidHeap* const next = makeSolidTestHeap();
  ASSERT_NE(next, nullptr);
  const std::int32_t room = next->getFreeSize();
  void* const scrawl = next->alloc(static_cast<std::uint32_t>(room), 4);
  ASSERT_NE(scrawl, nullptr);
  std::memset(scrawl, 0xA5, static_cast<std::size_t>(room));
  const std::size_t before = gLines.size();
  {
    const ZCOMallocScope hostMemory;
    traceEveryNerve(spine);
  }
  port::automation::set_log_sink(nullptr);
  unsetenv("KVR_PORT_BOSSTRACE");
  port::boss::reset();
  ASSERT_EQ(gLines.size(), before + std::size(kNerves));
  for (std::size_t i = 0; i < std::size(kNerves); ++i) {
    const std::string& line = gLines[before + i];
    EXPECT_NE(line.find("TBossOfTheHeapPond"), std::string::npos) << line;
    EXPECT_NE(line.find("TBossHeapNerve<" + std::to_string(i) + ">"), std::string::npos) << line;
  }
  destroySolidTestHeap(next);
}

}  // namespace
