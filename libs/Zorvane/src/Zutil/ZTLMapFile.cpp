// Map-file symbol lines.
#include "Zutil/ZTLMapFile.h"

#include <cstddef>
#include <cstring>

namespace {

// Hexadecimal digits from `text` on; stops at the first other character.
std::uint32_t hexValue(const char* text) {
  std::uint32_t v = 0;
  for (; *text != 0; ++text) {
    const char c = *text;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  return v;
}

// The name text from column 30: blanks and tabs after the first character as one space, no
// trailing space, up to the first other control character.
void copySymbolName(const char* line, std::size_t length, char* text, std::uint32_t textSize) {
  if (text == nullptr || textSize == 0) return;
  std::uint32_t out = 0;
  bool blank = false;
  for (std::size_t i = 30; i < length && out + 1 < textSize; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (i > 30 && (c == ' ' || c == '\t')) {
      blank = true;
      continue;
    }
    if (c < 0x20 && c != '\t') break;
    if (blank && out + 2 < textSize) text[out++] = ' ';
    blank = false;
    text[out++] = static_cast<char>(c);
  }
  text[out] = 0;
}

}  // namespace

bool ZTLFindMapSymbol(ZTLLineSource& lines, std::uint32_t address, std::int32_t section, ZTLMapSymbol* out) {
  char line[512];
  char sectionName[16] = "";
  std::int32_t headers = -1;
  bool inSection = false;  // symbol lines of a section being read
  while (lines.readLine(line, sizeof line) >= 0) {
    if (line[0] == '.') {
      // ".name section": a new section starts.
      if (section >= 0 && headers == section) break;
      ++headers;
      std::size_t n = 0;
      while (n < 15 && line[1 + n] != ' ' && line[1 + n] != 0 && line[1 + n] != '\n') ++n;
      std::memcpy(sectionName, line + 1, n);
      sectionName[n] = 0;
      inSection = section < 0 || headers == section;
      continue;
    }
    if (!inSection) continue;
    const std::size_t used = std::strlen(line);
    if (used <= 4) {
      inSection = false;
      continue;
    }
    if (used < 29 || line[28] != '4') continue;
    const std::uint32_t start = (static_cast<std::uint32_t>(line[18]) & 0xF) << 28 | hexValue(line + 19);
    const std::uint32_t size = hexValue(line + 11);
    if (address < start || address - start >= size) continue;
    out->start = start;
    out->size = size;
    std::memcpy(out->section, sectionName, sizeof sectionName);
    copySymbolName(line, used, out->name, sizeof out->name);
    return true;
  }
  return false;
}
