// The engine's report print: formatted messages to the report console (dropped without one) and
// warnings to the warning console (the OS report print without one).
#pragma once

#include <cstdarg>

int ZTLReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ZTLReportVPrintf(const char* format, va_list args);
int ZTLReportPrint(const char* text);
int ZTLWarningPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
