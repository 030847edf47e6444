// Map files of the build (one symbol a line, grouped by section) and the line reader over a disc
// file that the crash screen looks symbols up with.
#pragma once

#include <cstdint>

#include "port/console/dvd/dvd.h"

// Where map-file lines come from: the disc reader, or memory in tests.
class ZTLLineSource {
public:
  virtual ~ZTLLineSource() {}
  // As ZTLMapFileReader::readLine.
  virtual std::int32_t readLine(char* buffer, std::int32_t size) = 0;
};

// Lines of a disc file through a 2048-byte window.
class ZTLMapFileReader : public ZTLLineSource {
public:
  ~ZTLMapFileReader() override { close(); }
  bool open(const char* path);
  void close();
  // Up to and including the next '\n', at most size - 1 characters, terminated; the count. -1 when
  // not open, for a null buffer or at the end; size itself for a size below 2.
  std::int32_t readLine(char* buffer, std::int32_t size) override;

private:
  // Reads the window at the current position; the bytes valid in it, or -1.
  std::int32_t fill();

  alignas(32) std::uint8_t mWindow[2048];
  std::uint32_t mWindowStart = 0;
  std::uint32_t mValid = 0;
  std::uint32_t mLength = 0;
  std::uint32_t mPosition = 0;
  bool mOpen = false;
  DVDFileRecord mFile = {};
};

struct ZTLMapSymbol {
  std::uint32_t start;
  std::uint32_t size;
  char section[16];  // the section's name, at most 15 characters
  char name[512];    // the name text, blanks folded
};

// The symbol line holding `address`: lines of at most 511 characters; a line starting with '.'
// opens a section (numbered from 0); a symbol line is one of at least 29 characters whose column
// 28 holds '4', with its size at column 11, its address at 18 and its name from 30; a line of 4
// characters or fewer ends a section's symbols. Section -1 searches all; a section number ends
// the search with that section.
bool ZTLFindMapSymbol(ZTLLineSource& lines, std::uint32_t address, std::int32_t section, ZTLMapSymbol* out);
