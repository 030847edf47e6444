// KXZ images: header and block table checks, block decoding and cached reads.
#include "port/disc/kxz_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "port/disc/disc_local.h"
#include "port/disc/endian.h"

namespace port::disc {

// Opens and serves block-compressed images. Opening checks the header and the pointer table
// against the file's real size, so later reads can index blocks without repeating those checks. A
// read is clipped to the disc, split at block boundaries and copied piece by piece from decoded
// blocks, which come from the cache or are decoded on a miss. That work runs under the reader's
// lock.
std::unique_ptr<ImageReader> open_kxz_image(const std::string& path, std::string& message) {
  std::unique_ptr<KxzImageReader> reader(new KxzImageReader());
  reader->m_path = path;
  std::uint8_t h[kKxzHeaderBytes];
  if (!open_image_header(path, reader->m_file, h, sizeof h) || load_le32(h) != kKxzMagic) return nullptr;
  reader->m_file_size = reader->m_file.size();

  reader->m_compressed_size = load_le64(h + 0x08);
  reader->m_disc_size = load_le64(h + 0x10);
  reader->m_block_size = load_le32(h + 0x18);
  const std::uint32_t blocks = load_le32(h + 0x1C);
  const std::uint64_t block_size = reader->m_block_size;
  // Each block takes 12 bytes ahead of the data, though only the first 8 per block, the pointers,
  // are read here. With 100 blocks the data starts at 32 + 1200 = 1232.
  reader->m_data_start = kKxzHeaderBytes + 12ull * blocks;
  // The data area must hold all the compressed data the header promises: a shorter file is a
  // truncated image.
  const std::uint64_t file_size = reader->m_file_size;
  // The order matters: the data start is compared with the file size before it is subtracted from
  // it, as the unsigned difference would otherwise wrap. The block limit also bounds the table
  // allocated below.
  if (block_size == 0 || blocks > kKxzMaxBlocks || block_size * blocks < reader->m_disc_size ||
      block_size > kKxzMaxBlockSize || reader->m_data_start > file_size ||
      reader->m_compressed_size > file_size - reader->m_data_start) {
    message = "damaged KXZ file (header)";
    return nullptr;
  }
  std::vector<std::uint8_t> table(8ull * blocks);
  if (!read_at(reader->m_file, kKxzHeaderBytes, table.data(), table.size())) {
    message = "damaged KXZ file (block table)";
    return nullptr;
  }
  reader->m_pointers.resize(blocks);
  for (std::uint32_t i = 0; i < blocks; ++i) {
    reader->m_pointers[i] = load_le64(table.data() + 8ull * i);
    // Only the upper bound is checked here. Whether pointers ascend is left to decode_block, so
    // one bad pair fails the reads of its block and not the whole open.
    if ((reader->m_pointers[i] & ~kKxzStoredFlag) > reader->m_compressed_size) {
      message = "damaged KXZ file (block table)";
      return nullptr;
    }
  }
  return reader;
}

// Returns the clipped length, or -1 as soon as one block fails, even if earlier pieces are already
// in the buffer.
std::int32_t KxzImageReader::read(std::uint64_t offset, void* buffer, std::int32_t length) {
  const std::uint64_t total = static_cast<std::uint64_t>(clip_read(offset, length, m_disc_size));
  if (total == 0) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  auto* dst = static_cast<std::uint8_t*>(buffer);
  std::uint64_t done = 0;
  while (done < total) {
    const std::uint64_t p = offset + done;
    const std::vector<std::uint8_t>* block = block_bytes(p / m_block_size);
    if (!block) return -1;
    const std::uint64_t in_block = p % m_block_size;
    // With 0x8000-byte blocks, 0x100 bytes at 0x7F80 become 0x80 from the end of block 0 and 0x80
    // from the start of block 1.
    const std::uint64_t n = std::min(total - done, m_block_size - in_block);
    std::memcpy(dst + done, block->data() + in_block, static_cast<std::size_t>(n));
    done += n;
  }
  return static_cast<std::int32_t>(done);
}

// A block enters the cache only after it decodes, so a failed one is tried again by the next read
// that needs it.
const std::vector<std::uint8_t>* KxzImageReader::block_bytes(std::uint64_t index) {
  if (const std::vector<std::uint8_t>* hit = m_cache.find(index)) return hit;
  std::vector<std::uint8_t> bytes = m_cache.take_buffer(m_block_size);
  bytes.resize(m_block_size);
  if (!decode_block(index, bytes)) return nullptr;
  return m_cache.insert(index, std::move(bytes));
}

bool KxzImageReader::decode_block(std::uint64_t index, std::vector<std::uint8_t>& out) {
  const std::uint64_t pointer = m_pointers[index];
  const std::uint64_t start = pointer & ~kKxzStoredFlag;
  // No lengths are stored: a block ends where the next one starts, and the last ends with the
  // compressed data. The neighbour's flag bit must be masked off as well.
  const std::uint64_t end =
      index + 1 < m_pointers.size() ? m_pointers[index + 1] & ~kKxzStoredFlag : m_compressed_size;
  if (end < start || end - start > m_block_size + kKxzStoredSlack) {
    report_read_errorf("%s: KXZ block %llu: its data runs from 0x%llX to 0x%llX, which is not 0 to 0x%llX bytes.",
                       m_path.c_str(), static_cast<unsigned long long>(index), static_cast<unsigned long long>(start),
                       static_cast<unsigned long long>(end),
                       static_cast<unsigned long long>(m_block_size + kKxzStoredSlack));
    return false;
  }
  const std::size_t stored = static_cast<std::size_t>(end - start);
  m_stored.resize(stored);
  if (stored != 0 && !read_at(m_file, m_data_start + start, m_stored.data(), stored)) {
    report_read_errorf("%s: KXZ block %llu: reading 0x%zX bytes at file offset 0x%llX failed or came up short (the "
                       "file was 0x%llX bytes when opened).",
                       m_path.c_str(), static_cast<unsigned long long>(index), stored,
                       static_cast<unsigned long long>(m_data_start + start),
                       static_cast<unsigned long long>(m_file_size));
    return false;
  }
  // Bytes of the block that lie on the disc: only the last block may end early.
  const std::uint64_t block_start = index * m_block_size;
  // With 0x4000-byte blocks and a 0xA000-byte disc, block 2 starts at 0x8000 and needs only
  // 0x2000. The subtraction relies on read asking only for blocks that start below the disc size.
  const std::size_t needed = static_cast<std::size_t>(std::min<std::uint64_t>(m_block_size, m_disc_size - block_start));
  std::size_t produced;
  if (pointer & kKxzStoredFlag) {
    // Stored data may exceed the block by the slack allowed above; the excess is ignored.
    produced = std::min<std::size_t>(stored, m_block_size);
    if (produced != 0) std::memcpy(out.data(), m_stored.data(), produced);
  } else {
    // Goes in as the room in the output and comes back as the bytes produced. Data that would
    // expand past one block makes zlib return an error instead of overrunning.
    uLongf out_length = m_block_size;
    const int ret = uncompress(out.data(), &out_length, m_stored.data(), stored);
    if (ret != Z_OK) {
      report_read_errorf("%s: KXZ block %llu (0x%zX bytes at file offset 0x%llX) does not decompress (zlib error %d).",
                         m_path.c_str(), static_cast<unsigned long long>(index), stored,
                         static_cast<unsigned long long>(m_data_start + start), ret);
      return false;
    }
    produced = out_length;
  }
  if (produced < needed) {
    report_read_errorf("%s: KXZ block %llu holds 0x%zX bytes, but the disc needs 0x%zX from it.", m_path.c_str(),
                       static_cast<unsigned long long>(index), produced, needed);
    return false;
  }
  // resize does not clear bytes the buffer already held, so the tail is zeroed before the block is
  // cached.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(produced), out.end(), 0);
  return true;
}

}  // namespace port::disc
