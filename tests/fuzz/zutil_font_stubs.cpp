// The report prints the utility units write their refusals to, silent where their units are not
// linked.
int ZCOReportf(const char*, ...) { return 0; }
int ZTLReportPrintf(const char*, ...) { return 0; }
