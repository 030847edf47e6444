// A 32-byte aligned copy of a file, as the model library takes its images.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

struct AlignedImage {
  explicit AlignedImage(const std::vector<std::uint8_t>& file)
      : size(static_cast<std::uint32_t>(file.size())),
        bytes(static_cast<std::uint8_t*>(::operator new(file.size(), std::align_val_t{32}))) {
    std::memcpy(bytes, file.data(), file.size());
  }
  ~AlignedImage() { ::operator delete(bytes, std::align_val_t{32}); }
  AlignedImage(const AlignedImage&) = delete;
  AlignedImage& operator=(const AlignedImage&) = delete;
  std::uint32_t size;
  std::uint8_t* bytes;
};
