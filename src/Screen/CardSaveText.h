// The save screen's question text with its button glyphs coloured (a unit of its own, which the
// fuzz target runs alone).
#pragma once

#include <cstddef>

// `message` (ended by 0) into `out`, at most `capacity` - 1 bytes and always terminated. A glyph
// is written whole or not at all; a control code whose length byte is below 2, or that the
// terminator cuts, ends the text.
void expandButtonGlyphs(const char* message, char* out, std::size_t capacity);
