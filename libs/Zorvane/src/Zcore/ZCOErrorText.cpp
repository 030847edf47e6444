// Formatting of the kernel's refusal messages.
#include "Zcore/ZCOErrorText.h"

#include <cstdarg>
#include <cstdio>

void ZCOErrorText::set(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(mText, sizeof(mText), fmt, args);
  va_end(args);
}
