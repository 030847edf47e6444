// Card files opened per access; writes go through the atomic writer so a file is replaced whole.
#include "nimbus/card/card.h"

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_iostream.h>

#include "nimbus/io.h"

namespace nimbus::card {

// Holds a path and a flag recording that one trial open at construction succeeded, then opens the
// file afresh for each transfer. Reads and writes are refused without that flag; the size query
// needs only a path.
BackingFile::BackingFile(std::filesystem::path path, bool create, bool readOnly) : mPath(std::move(path)) {
  if (mPath.empty()) {
    return;
  }
  if (SDL_IOStream* stream = io::open_file(mPath, create ? "w+b" : readOnly ? "rb" : "r+b")) {
    // A file that opens but fails to close leaves the object invalid too.
    mOpened = io::close_stream(stream);
  }
}

BackingFile::BackingFile(BackingFile&& other) noexcept : mPath(std::move(other.mPath)), mOpened(other.mOpened) {
  // A moved-from path has unspecified contents, so it is emptied to make valid() false there.
  other.mPath.clear();
  other.mOpened = false;
}

BackingFile& BackingFile::operator=(BackingFile&& other) noexcept {
  if (this != &other) {
    mPath = std::move(other.mPath);
    mOpened = other.mOpened;
    other.mPath.clear();
    other.mOpened = false;
  }
  return *this;
}

bool BackingFile::read_at(void* buffer, size_t length, int64_t offset) const {
  // The cast below would turn a negative offset into a huge one.
  if (!valid() || offset < 0) {
    return false;
  }
  SDL_IOStream* stream = io::open_file(mPath, "rb");
  if (stream == nullptr) {
    return false;
  }
  const bool ok = io::read_at(stream, static_cast<uint64_t>(offset), buffer, length);
  io::close_stream(stream);
  return ok;
}

bool BackingFile::write_at(const void* data, size_t length, int64_t offset) const {
  if (!valid() || offset < 0) {
    return false;
  }
  io::AtomicFileWriter writer = io::AtomicFileWriter::open(mPath, io::InitialContent::CopyRequired);
  if (!writer.is_open()) {
    return false;
  }
  // A failed write skips commit(), so the card file keeps its old contents.
  return io::write_at(writer.stream, static_cast<uint64_t>(offset), data, length) && writer.commit();
}

uint64_t BackingFile::size() const {
  SDL_PathInfo info;
  if (mPath.empty() || !SDL_GetPathInfo(io::path_to_utf8(mPath).c_str(), &info)) {
    return 0;
  }
  return info.size;
}

}  // namespace nimbus::card
