// Text helpers of the title and file select: the copy of a message text into a text box's
// buffer, and pane ids from their text.
#pragma once

#include <cstdint>

// A message's text copied into a buffer of `capacity` bytes, at most `maxChars` characters (a
// two-byte character counts one and is never split), control codes (0x1A, then their length,
// which counts the code) left out; a length below 2, or a code cut short by the text's end, ends
// the text. Always terminated; returns the bytes written.
std::uint32_t copyMessageText(char* out, std::uint32_t capacity, const char* text, std::uint32_t maxChars);

// The id of a pane from its text of up to four characters, packed big-endian to the right ("s_1"
// is 0x00735F31).
std::uint32_t cardLoadPaneId(const char* text);
