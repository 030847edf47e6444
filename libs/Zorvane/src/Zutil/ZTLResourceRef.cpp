// Resource references of 2D screen files.
#include "Zutil/ZTLResourceRef.h"

#include "Zcore/ZCOFileLoader.h"
#include "Zstream/ZSPStream.h"

// Reads a reference (kind byte, length byte, name) into the caller's buffer, terminates the name
// and has resolve look it up through the file loader. The longest name, 255 bytes, needs a buffer
// of 2 + 255 + 1 = 258 bytes.
void* ZTLResourceRef::load(std::uint8_t* buffer, ZSPInputStream& stream, std::uint32_t type, ZCOArchive* archive) {
  if (stream.read(buffer, 2) != 2) return nullptr;
  const std::uint8_t length = buffer[1];
  if (stream.read(buffer + 2, length) != length) return nullptr;
  // Tested after the name is read, so an unknown kind still leaves the stream past the reference.
  if (buffer[0] < kByType || buffer[0] > kByPath) return nullptr;
  buffer[2 + length] = 0;
  return resolve(buffer, type, archive);
}

void* ZTLResourceRef::resolve(const std::uint8_t* reference, std::uint32_t type, ZCOArchive* archive) {
  const auto* name = reinterpret_cast<const char*>(reference + 2);
  switch (reference[0]) {
    case kByType: return ZCOFileLoader::getResourceByType(type, name, archive);
    case kByName: return ZCOFileLoader::getResourceByName(name, archive);
    case kByPath: return ZCOFileLoader::getResourceByPath(name);
    default: return nullptr;
  }
}
