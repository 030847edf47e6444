// The report prints the utility units write their refusals to, silent in the fuzz tree.
int ZCOReportf(const char*, ...) { return 0; }
int ZTLReportPrintf(const char*, ...) { return 0; }
