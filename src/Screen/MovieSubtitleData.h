// The movies' side files read apart from their view objects: the paths made from the movie's file
// name, a subtitle line's text made ready for the text boxes, and a rumble table's rows.
#pragma once

#include <cstdint>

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

// Row `row` of a movie rumble table: "start_frame" and "end_frame" into `start` and `end`, the
// rumble type of its "type" name into `type` (-1 for a name that is no type's or that does not end
// inside its row). A column the table lacks leaves its value as it was.
void readMovieRumbleRow(const TFieldTable& table, std::int32_t row, std::int32_t* start, std::int32_t* end,
                        std::int32_t* type);
