// An archive image built by the archive writer, mounted as a volume for the life of the object.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Zcore/ZCOMemArchive.h"
#include "tools/fixtures/archive/archive_builder.h"

class Mounted {
public:
  explicit Mounted(const kvr::fixtures::ArchiveBuilder& builder) : Mounted(builder.build().bytes) {}
  explicit Mounted(const std::vector<uint8_t>& image) {
    mBuffer = static_cast<uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
    std::memcpy(mBuffer, image.data(), image.size());
    mOk = mArchive.mountImage(mBuffer, static_cast<uint32_t>(image.size()), 0);
  }
  ~Mounted() {
    mArchive.unmountImage();
    std::free(mBuffer);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  bool ok() const { return mOk; }

private:
  uint8_t* mBuffer = nullptr;
  ZCOMemArchive mArchive;
  bool mOk = false;
};
