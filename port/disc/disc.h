// The disc source: opening a disc image of any supported kind and reading disc bytes by offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace port::disc {

// Console disc header fields that the opener checks.
inline constexpr std::uint32_t kDiscMagic = 0xC2339F3D;
inline constexpr std::size_t kDiscMagicOffset = 0x1C;
inline constexpr std::size_t kGameIdLength = 6;

// Result codes of open_image(); the disc check turns them into the user's message.
enum OpenResult : int {
  kOpened = 0,         // a disc of this game; the source holds it
  kCannotOpen = 1,     // the file cannot be opened
  kNotDiscImage = 2,   // first 32 bytes unreadable or no disc magic
  kOtherGame = 3,      // a console disc of another game (the game ID was stored)
  kRefused = 4,        // ".tdxl" name, or a compressed image refused with a message
  kDamaged = 5,        // CISO header or map unreadable, or the disc header unreadable through it
};

// A compressed-image reader, owned by the Source that serves its disc. Implementations serialise
// their own reads, so read() may be called from several threads at once.
class ImageReader {
 public:
  virtual ~ImageReader() = default;
  virtual std::uint64_t size() const = 0;
  // Copies disc bytes at `offset`, clipped to the disc's end. Returns the count copied, 0 for a
  // length of 0 or less or an offset at or past the end, or -1 after reporting the failure
  // through report_read_error().
  virtual std::int32_t read(std::uint64_t offset, void* buffer, std::int32_t length) = 0;
};

// The open disc. Owns its image file and its reader; a moved-from source is empty. An empty
// source reads 0 bytes.
class Source {
 public:
  Source() = default;
  Source(Source&&) noexcept = default;
  Source& operator=(Source&&) noexcept = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() = default;

  // Plain and CISO reads are positioned reads and compressed readers lock themselves, so any
  // number of threads may read one source at once.
  std::int32_t read(std::uint64_t offset, void* buffer, std::int32_t length);

  std::int64_t disc_size() const { return m_disc_size; }
  bool is_ciso() const { return m_is_ciso; }
  std::uint32_t ciso_block_size() const { return m_ciso_block_size; }
  const std::vector<std::int32_t>& ciso_block_map() const { return m_ciso_block_map; }
  bool has_reader() const { return m_reader != nullptr; }
  bool has_file() const { return m_file.is_open(); }
  const std::string& image_path() const { return m_image_path; }

 private:
  friend int open_image(const std::string& path, Source& source, std::string& game_id, std::string& message);

  std::int32_t read_ciso(std::uint64_t offset, std::uint8_t* dst, std::int32_t length);

  platform::ReadFile m_file;  // closed when a compressed reader owns the image file
  std::int64_t m_disc_size = 0;
  bool m_is_ciso = false;
  std::uint32_t m_ciso_block_size = 0;
  std::vector<std::int32_t> m_ciso_block_map;  // data block index per disc block, -1 when absent
  std::unique_ptr<ImageReader> m_reader;
  std::string m_image_path;  // names the image in read-error messages
};

// Opens `path` and, on result kOpened, moves the disc into `source`. On every other result
// `source` is untouched and everything opened is closed again. `game_id` receives the 6-byte ID
// whenever the disc magic matched; `message` the reason a compressed image was refused, or why the
// file could not be opened (kCannotOpen). Prints nothing.
int open_image(const std::string& path, Source& source, std::string& game_id, std::string& message);

// The part of a read of `length` bytes at `offset` that lies on a disc of `disc_size` bytes:
// 0 for a length of 0 or less or an offset at or past the end. Every reader clips with it.
inline std::int32_t clip_read(std::uint64_t offset, std::int32_t length, std::uint64_t disc_size) {
  if (length <= 0 || offset >= disc_size) return 0;
  return disc_size - offset < static_cast<std::uint64_t>(length) ? static_cast<std::int32_t>(disc_size - offset) : length;
}

// The TVD/TCK opener first, then the KXZ opener when the first neither recognised the file nor
// set a message. Null when no reader was made; `message` is set when the file was recognised but
// cannot be used.
std::unique_ptr<ImageReader> open_compressed_image(const std::string& path, std::string& message);

// The disc the game reads, empty until the disc check fills it; read() reads from it.
Source& process_source();
std::int32_t read(std::uint64_t offset, void* buffer, std::int32_t length);

// Opens an existing regular file for reading by UTF-8 path; false, with the reason in `error` when
// given, when it cannot be opened.
bool open_image_file(const std::string& path, platform::ReadFile& file, std::string* error = nullptr);
// One positioned read; reaching the end of the file is no error (`got` is then short). False on
// any other failure.
bool read_once_at(platform::ReadFile& file, std::uint64_t offset, void* dst, std::size_t count, std::size_t& got);
// Exactly `count` bytes at `offset`, read in pieces of at most 1 GiB; false on a failed read or a
// piece that returns 0 bytes.
bool read_at(platform::ReadFile& file, std::uint64_t offset, void* dst, std::size_t count);

// RQVE5X, RQVJ5X and RQVP5X.
bool is_accepted_game_id(const std::string& game_id);
// True when the path ends in `extension` (given in lower case) without regard to ASCII case.
bool has_extension(const std::string& path, const std::string& extension);

// A read of disc data failed: prints "[port] disc: <text>" to standard error and keeps the text
// for last_read_error(). The text names the image and says what was found and expected.
void report_read_error(const std::string& text);
// The text of the most recent read failure in the process, empty when none happened yet.
std::string last_read_error();

}  // namespace port::disc
