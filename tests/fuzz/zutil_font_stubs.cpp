// The report prints the font data unit writes its refusals to, silent in the fuzz tree.
int ZCOReportf(const char*, ...) { return 0; }
int ZTLReportPrintf(const char*, ...) { return 0; }
