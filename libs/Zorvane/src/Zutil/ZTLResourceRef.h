// References to a texture or palette in 2D screen files: by type and name, by name, or by path.
#pragma once

#include <cstdint>

class ZCOArchive;
class ZSPInputStream;

class ZTLResourceRef {
public:
  enum : std::uint8_t { kByType = 2, kByName = 3, kByPath = 4 };
  static constexpr std::uint32_t kBufferSize = 258;

  // Reads kind, length and name into `buffer` (kBufferSize bytes: kind, length, name, its
  // terminator) and resolves it; null for other kinds or when nothing is found.
  static void* load(std::uint8_t* buffer, ZSPInputStream& stream, std::uint32_t type, ZCOArchive* archive);
  // A reference already in memory (name terminated).
  static void* resolve(const std::uint8_t* reference, std::uint32_t type, ZCOArchive* archive);
};
