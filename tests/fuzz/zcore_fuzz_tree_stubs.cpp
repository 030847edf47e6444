// The heap unit's answers for a fuzz target that compiles its units without it: reports go
// nowhere, and no heap exists, so no address is in a solid heap.
#include "Zcore/ZCOHeap.h"

int ZCOReportf(const char*, ...) { return 0; }
bool ZCOHeap::inSolidHeap(const void*) { return false; }
