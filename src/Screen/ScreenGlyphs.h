// The one bounded walk over a message text that the screens use to colour marks in it: the save
// question's button glyphs and the option menu's help marks (a unit of its own, which the fuzz
// targets run alone).
#pragma once

#include <cstddef>
#include <cstdint>

// The text written in place of byte `c`, or null to copy the byte as it is. `scratch` is there
// for a piece made on the fly.
using TGlyphPiece = const char* (*)(std::uint8_t c, char* scratch, std::size_t scratchSize);

// `message` (ended by 0) into `out`, at most `capacity` - 1 bytes and always terminated; returns
// the bytes written. A control code (0x1A, then its length byte, which counts the whole code) is
// left out, or copied whole with `keepCodes`; a length below 2, or a code the terminator cuts,
// ends the text. A piece or a kept code is written whole or not at all: the first that does not
// fit ends the text, so the text writer never meets half an escape sequence.
std::size_t expandGlyphs(const char* message, char* out, std::size_t capacity, TGlyphPiece piece, bool keepCodes);
