// The disc source: recognising image kinds, checking the game, and serving plain and CISO reads.
#include <algorithm>
#include <cstring>
#include <new>

#include "port/disc/disc.h"
#include "port/disc/disc_local.h"
#include "port/disc/endian.h"
#include "port/disc/kxz_reader.h"
#include "port/disc/tvd_tck_reader.h"

namespace port::disc {
namespace {

// Opens a disc image and serves byte reads from it. open_image tries the compressed readers first,
// then falls back to a host file holding a plain or a CISO image, and fills the caller's Source
// only once the disc header has passed its check. Source::read clips a request to the disc, then
// passes it to the compressed reader, to the CISO block map or straight to the file. The free read
// function takes the same path through one Source that lives as long as the process.
constexpr std::size_t kHeaderBytes = 32;
constexpr std::uint64_t kCisoDataOffset = 0x8000;
constexpr std::size_t kCisoMapOffset = 8;
constexpr std::size_t kCisoMapBytes = 0x7FF8;

// Checks the disc header read from any image kind: the magic, then the game ID.
int check_disc_header(const std::uint8_t* header, std::string& game_id) {
  // A file without the magic leaves game_id alone, while a disc of another game still hands its ID
  // back.
  if (load_be32(header + kDiscMagicOffset) != kDiscMagic) return kNotDiscImage;
  game_id.assign(reinterpret_cast<const char*>(header), kGameIdLength);
  return is_accepted_game_id(game_id) ? kOpened : kOtherGame;
}

}  // namespace

std::unique_ptr<ImageReader> open_compressed_image(const std::string& path, std::string& message) {
  std::unique_ptr<ImageReader> reader = open_tvd_tck_image(path, message);
  // Null with an empty message means another kind of file, so the next opener gets its turn. Null
  // with a message means the file was recognised and refused, which ends the search.
  if (reader || !message.empty()) return reader;
  return open_kxz_image(path, message);
}

// `source` is replaced only when the result is kOpened; after any other result it still holds what
// it held before.
int open_image(const std::string& path, Source& source, std::string& game_id, std::string& message) {
  if (has_extension(path, ".tdxl")) return kRefused;

  // Opening reads through the same paths as the game does, but a refusal is the caller's to word.
  QuietReadErrors quiet;
  std::uint8_t header[kHeaderBytes];
  Source opened;
  opened.m_image_path = path;

  std::string reason;
  if (std::unique_ptr<ImageReader> reader = open_compressed_image(path, reason)) {
    // The size must be set before the read below, because Source::read clips every request to it.
    opened.m_disc_size = static_cast<std::int64_t>(reader->size());
    opened.m_reader = std::move(reader);
    if (opened.read(0, header, kHeaderBytes) != static_cast<std::int32_t>(kHeaderBytes)) return kDamaged;
    const int result = check_disc_header(header, game_id);
    if (result == kOpened) source = std::move(opened);
    return result;
  }
  if (!reason.empty()) {
    message = reason;
    return kRefused;
  }

  if (!open_image_file(path, opened.m_file, &message)) return kCannotOpen;
  opened.m_disc_size = static_cast<std::int64_t>(opened.m_file.size());
  std::size_t got = 0;
  // A file too short to hold the header counts as no disc image, not as a damaged one.
  if (!read_once_at(opened.m_file, 0, header, kHeaderBytes, got) || got != kHeaderBytes) return kNotDiscImage;

  if (std::memcmp(header, "CISO", 4) == 0) {
    const std::uint32_t block_size = load_le32(header + 4);
    // A block must fit in the file behind the header: a larger one cannot have been stored.
    const std::uint64_t file_size = opened.m_file.size();
    // Zero is refused because read_ciso divides by the block size. The file size is compared with
    // 0x8000 before the subtraction, which would wrap for a shorter file.
    if (block_size == 0 || file_size < kCisoDataOffset || block_size > file_size - kCisoDataOffset) return kDamaged;
    std::vector<std::uint8_t> map(kCisoMapBytes);
    if (!read_once_at(opened.m_file, kCisoMapOffset, map.data(), map.size(), got) || got != map.size()) {
      return kDamaged;
    }
    std::vector<std::int32_t>& blocks = opened.m_ciso_block_map;
    std::int32_t present = 0;
    std::size_t kept = 0;
    blocks.resize(map.size());
    // Stored blocks lie in the file in disc order with the absent ones left out, so each gets the
    // count of present blocks before it. Map bytes 1, 0, 1, 0 give 0, -1, 1, -1 with kept = 3.
    for (std::size_t i = 0; i < map.size(); ++i) {
      if (map[i] != 0) {
        blocks[i] = present++;
        kept = i + 1;
      } else {
        blocks[i] = -1;
      }
    }
    // Absent blocks behind the last present one are cut off, and the disc size below ends there
    // too: 3 kept blocks of 0x200000 bytes make a disc of 0x600000.
    blocks.resize(kept);
    opened.m_is_ciso = true;
    opened.m_ciso_block_size = block_size;
    opened.m_disc_size = static_cast<std::int64_t>(kept) * block_size;
    // The first 32 bytes of the file were the CISO header, so the disc's own header is read again,
    // now through the block map. That needs the three fields above.
    if (opened.read(0, header, kHeaderBytes) != static_cast<std::int32_t>(kHeaderBytes)) return kDamaged;
  }

  const int result = check_disc_header(header, game_id);
  if (result == kOpened) source = std::move(opened);
  return result;
}

// The plain and CISO paths return the clipped length or -1, so a count below the requested one
// means that the disc ended, not that the file did.
std::int32_t Source::read(std::uint64_t offset, void* buffer, std::int32_t length) {
  length = clip_read(offset, length, m_disc_size > 0 ? static_cast<std::uint64_t>(m_disc_size) : 0);
  if (length == 0) return 0;
  if (m_reader) return m_reader->read(offset, buffer, length);
  auto* dst = static_cast<std::uint8_t*>(buffer);
  if (m_is_ciso) return read_ciso(offset, dst, length);

  std::size_t got = 0;
  if (!read_once_at(m_file, offset, dst, static_cast<std::size_t>(length), got)) {
    report_read_errorf("%s: reading 0x%X bytes at offset 0x%llX failed.", m_image_path.c_str(),
                       static_cast<unsigned>(length), static_cast<unsigned long long>(offset));
    return -1;
  }
  if (got != static_cast<std::size_t>(length)) {
    // The file shrank since it was opened: what is missing is not zeros, it is lost.
    report_read_errorf("%s: the image ends at 0x%llX, inside its disc of 0x%llX bytes (a read of 0x%X bytes at "
                       "0x%llX got 0x%zX).",
                       m_image_path.c_str(), static_cast<unsigned long long>(offset + got),
                       static_cast<unsigned long long>(m_disc_size), static_cast<unsigned>(length),
                       static_cast<unsigned long long>(offset), got);
    return -1;
  }
  return length;
}

// Expects an offset and length already clipped to the disc. With blocks of 0x200000 bytes, a read
// of 0x20 at 0x1FFFF0 starts with a piece of 0x10 bytes; if block 1 is stored right behind block
// 0, the piece grows to 0x20 and one file read serves both.
std::int32_t Source::read_ciso(std::uint64_t offset, std::uint8_t* dst, std::int32_t length) {
  const std::uint64_t block_size = m_ciso_block_size;
  const std::uint64_t total = static_cast<std::uint64_t>(length);
  std::uint64_t done = 0;
  while (done < total) {
    const std::uint64_t d = offset + done;
    std::uint64_t block = d / block_size;
    const std::uint64_t in_block = d % block_size;
    std::uint64_t piece = std::min(total - done, block_size - in_block);
    // Absent blocks read as zeros without touching the file.
    if (block >= m_ciso_block_map.size() || m_ciso_block_map[block] < 0) {
      std::memset(dst + done, 0, static_cast<std::size_t>(piece));
      done += piece;
      continue;
    }
    // Blocks stored one behind the other are read in one go.
    const std::uint64_t first = block;
    const std::uint64_t at = kCisoDataOffset + static_cast<std::uint64_t>(m_ciso_block_map[block]) * block_size + in_block;
    // A map of 0, 1, -1, 2 read from its start takes one file read for blocks 0 and 1, zeros for
    // block 2 and another read for block 3: an absent block ends the run even though the file has
    // no gap there. The loop condition also keeps `total - done - piece` from wrapping.
    while (done + piece < total && block + 1 < m_ciso_block_map.size() &&
           m_ciso_block_map[block + 1] == m_ciso_block_map[block] + 1) {
      ++block;
      piece += std::min(total - done - piece, block_size);
    }
    std::size_t got = 0;
    if (!read_once_at(m_file, at, dst + done, static_cast<std::size_t>(piece), got)) {
      report_read_errorf("%s: reading CISO blocks %llu to %llu (0x%llX bytes at file offset 0x%llX) failed.",
                         m_image_path.c_str(), static_cast<unsigned long long>(first),
                         static_cast<unsigned long long>(block), static_cast<unsigned long long>(piece),
                         static_cast<unsigned long long>(at));
      return -1;
    }
    if (got != piece) {
      report_read_errorf("%s: CISO blocks %llu to %llu need 0x%llX bytes at file offset 0x%llX, but the file ends "
                         "at 0x%llX.",
                         m_image_path.c_str(), static_cast<unsigned long long>(first),
                         static_cast<unsigned long long>(block), static_cast<unsigned long long>(piece),
                         static_cast<unsigned long long>(at), static_cast<unsigned long long>(at + got));
      return -1;
    }
    done += piece;
  }
  return length;
}

// Never destroyed: the DVD and read-ahead workers may still be reading through it while the
// process ends, and a destroyed source would close the image and free its reader under them.
Source& process_source() {
  alignas(Source) static unsigned char storage[sizeof(Source)];
  // The static pointer is initialised once, even with several threads calling. Only the raw
  // storage and the pointer are static objects, so no destructor is registered for process exit.
  static Source* source = new (storage) Source();
  return *source;
}

std::int32_t read(std::uint64_t offset, void* buffer, std::int32_t length) {
  return process_source().read(offset, buffer, length);
}

}  // namespace port::disc
