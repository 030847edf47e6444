// Refusal messages of the kernel's parsers: one full sentence naming the value found and the one expected.
#pragma once

#include <cstdint>

// Filled by a parser that refuses its input; the caller decides where the text is printed
// (the report print of the mount kinds, a test's failure output).
struct ZCOErrorText {
  char mText[192] = {};

  // printf-style; the text is cut to fit and always terminated.
  void set(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  const char* text() const { return mText; }
};
