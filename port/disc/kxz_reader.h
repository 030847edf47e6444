// KXZ compressed disc images: fixed-size blocks, each stored as is or zlib-compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "port/disc/decoded_cache.h"
#include "port/disc/disc.h"

namespace port::disc {

// Byte layout shared by the reader and the fixture writer.
inline constexpr std::uint32_t kKxzMagic = 0xB10BC001;
inline constexpr std::size_t kKxzHeaderBytes = 32;
inline constexpr std::uint64_t kKxzStoredFlag = 0x8000000000000000ull;
inline constexpr std::uint32_t kKxzMaxBlocks = 0x4000000;
// Larger blocks are refused: a read decodes whole blocks and the cache keeps 16 of them.
inline constexpr std::uint32_t kKxzMaxBlockSize = 0x1000000;
// A compressed block may take this much more than its decoded size.
inline constexpr std::uint64_t kKxzStoredSlack = 1024;

// Null with `message` untouched when the file is no KXZ image; null with `message` set when it
// is a damaged one.
std::unique_ptr<ImageReader> open_kxz_image(const std::string& path, std::string& message);

class KxzImageReader final : public ImageReader {
 public:
  std::uint64_t size() const override { return m_disc_size; }
  std::int32_t read(std::uint64_t offset, void* buffer, std::int32_t length) override;

 private:
  friend std::unique_ptr<ImageReader> open_kxz_image(const std::string& path, std::string& message);

  KxzImageReader() = default;
  // The decoded block, block size bytes; null after reporting a failure. Valid until the next
  // call. m_lock held.
  const std::vector<std::uint8_t>* block_bytes(std::uint64_t index);
  bool decode_block(std::uint64_t index, std::vector<std::uint8_t>& out);

  std::string m_path;
  platform::ReadFile m_file;
  std::uint64_t m_file_size = 0;
  std::uint64_t m_data_start = 0;
  std::uint64_t m_compressed_size = 0;
  std::uint64_t m_disc_size = 0;
  std::uint32_t m_block_size = 0;
  std::vector<std::uint64_t> m_pointers;

  std::mutex m_lock;  // serialises reads: the cache and the scratch buffer below
  DecodedCache<std::uint64_t, 16> m_cache;
  std::vector<std::uint8_t> m_stored;
};

}  // namespace port::disc
