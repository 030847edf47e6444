// The engine pad outside any heap and clock: what the player fuzzer's pad needs of the layers below.
#include "Zcore/ZCOHeap.h"
#include "port/console/os/os_time.h"

ZCODisposable::ZCODisposable() : mOwnerHeap(nullptr), mDisposerLink(this) {}
ZCODisposable::~ZCODisposable() = default;
std::int64_t OSTimeNow() { return 0; }
