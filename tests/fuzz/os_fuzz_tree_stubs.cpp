// The console OS unit's report for a fuzz target that compiles its units without it.
#include "port/console/os/os.h"

int OSPrintReport(const char*, ...) { return 0; }
