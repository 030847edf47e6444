// The movies' side files read apart from their view objects: the paths made from the movie's file
// name, a subtitle line's text made ready for the text boxes, and a rumble table's rows.
#pragma once

#include <cstdint>

#include "port/build_info.h"

class TBmgTable;
struct TBmgEntry;
class TFieldTable;

// The text boxes' buffers, and what a path built from the movie's file name may take.
inline constexpr std::uint32_t kSubtitleTextBytes = 1024;
inline constexpr std::uint32_t kSubtitlePathBytes = 256;

// `format` ("/subtitle/%s") with the movie's file name, the part from its last '.' on replaced by
// `extension`, into `out` of kSubtitlePathBytes (cut to fit, always terminated). False when the
// name did not fit whole: such a path would name another file.
bool movieDataPath(char (&out)[kSubtitlePathBytes], const char* format, const char* movieFile, const char* extension);

// One line's text made ready for the text boxes: at most `available` bytes of `text` are read
// (a 0 ends it sooner); newlines and plain bytes are copied, a control sequence (0x1A and its
// length byte) is left out, a coloured character gets its colour's escapes around it. `out` holds
// kSubtitleTextBytes and always ends with a 0; what does not fit whole is left out. Returns the
// converted length.
std::uint32_t convertSubtitleText(const char* text, std::uint32_t available, char* out);

// The text of `entry` of a subtitle file converted as above, read no further than the file's text
// data; an entry whose text lies outside it gives an empty line.
std::uint32_t convertSubtitleLine(const TBmgTable& lines, const TBmgEntry& entry, char* out);

// How a build shows subtitles: the European build recolours symbols into 1024-byte buffers, the
// US and Japanese builds copy the line unchanged into 256 bytes; the Japanese build shows them
// whatever the subtitle option says.
struct TSubtitleForm {
  std::uint32_t textBytes;  // the panes' buffers, the terminator included
  bool recoloured;
  bool needsOption;
};
const TSubtitleForm& subtitleForm(port::Region region);

// At most `available` bytes of `text` (a 0 ends it sooner) copied unchanged into `out` of
// `capacity` bytes, at most capacity - 1 of them, always terminated. Returns the length.
std::uint32_t copySubtitleText(const char* text, std::uint32_t available, char* out, std::uint32_t capacity);

// The text of `entry` as the build shows it (converted or copied) into `out` of
// kSubtitleTextBytes, at most form.textBytes - 1 bytes; an entry whose text lies outside the
// file's text data gives an empty line.
std::uint32_t subtitleLineText(const TSubtitleForm& form, const TBmgTable& lines, const TBmgEntry& entry, char* out);

// Row `row` of a movie rumble table: "start_frame" and "end_frame" into `start` and `end`, the
// rumble type of its "type" name into `type` (-1 for a name that is no type's or that does not end
// inside its row). A column the table lacks leaves its value as it was.
void readMovieRumbleRow(const TFieldTable& table, std::int32_t row, std::int32_t* start, std::int32_t* end,
                        std::int32_t* type);
