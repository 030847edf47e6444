// SDL stream helpers and the atomic file writer.
#include "nimbus/io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_properties.h>

#include "nimbus/log.h"
#include "platform/file.h"

namespace nimbus::io {
namespace {

// Provides SDL streams over plain file descriptors, helpers that read or write whole lengths, and
// a writer that replaces a file in one step. Failures are mostly reported as false or null with
// the reason in SDL's error text, which is why clean-up paths wrap themselves in KeptError.
// AtomicFileWriter::open creates a temporary beside the destination, the caller writes to its
// stream, and commit flushes, closes and renames it; discard, also run by the destructor, removes
// what was not committed. The temporary's name records its writer, so a later open for the same
// destination can clear away leftovers of dead processes.
constexpr Logger kIoLog{"nimbus"};

// Shared by all threads, so two opens in one process differ in the low half of the number even if
// their random halves agree.
std::atomic<uint64_t> g_temp_counter{0};

// Keeps SDL's error text across clean-up calls that may overwrite it.
class KeptError {
 public:
  // Copies the text, because the pointer SDL_GetError returns refers to a buffer that the next
  // error overwrites.
  KeptError() : text_(SDL_GetError()) {}
  // The text goes through "%s" since it may contain percent signs, for instance from a path, which
  // SDL_SetError would otherwise read as format directives.
  void restore() const { SDL_SetError("%s", text_.c_str()); }

 private:
  std::string text_;
};

// One generator per thread, so no lock is needed.
uint32_t random_bits() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<uint32_t>(generator());
}

// fsync of a stream made by open_file; SDL_FlushIO has nothing to flush, its writes are unbuffered.
bool sync_stream(SDL_IOStream* stream, const std::string& path) {
  // Finds the descriptor through the property that stream_over sets; a stream without it yields -1
  // and is refused.
  const int64_t fd = SDL_GetNumberProperty(SDL_GetIOProperties(stream), SDL_PROP_IOSTREAM_FILE_DESCRIPTOR_NUMBER, -1);
  if (fd < 0) {
    return SDL_SetError("Failed to flush %s to disk: not a file stream", path.c_str());
  }
  if (::fsync(static_cast<int>(fd)) != 0) {
    return SDL_SetError("Failed to flush %s to disk: %s", path.c_str(), std::strerror(errno));
  }
  return true;
}

// An SDL stream over a descriptor of open_regular_file, unbuffered: SDL's own file streams open
// the path with fopen, which waits on a FIFO for ever.
int descriptor_of(void* userdata) { return static_cast<int>(reinterpret_cast<intptr_t>(userdata)); }

Sint64 SDLCALL fd_size(void* userdata) {
  struct stat info;
  if (::fstat(descriptor_of(userdata), &info) != 0) {
    SDL_SetError("Failed to read the file's size: %s", std::strerror(errno));
    return -1;
  }
  return static_cast<Sint64>(info.st_size);
}

Sint64 SDLCALL fd_seek(void* userdata, Sint64 offset, SDL_IOWhence whence) {
  const int how = whence == SDL_IO_SEEK_SET ? SEEK_SET : whence == SDL_IO_SEEK_CUR ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(descriptor_of(userdata), static_cast<off_t>(offset), how);
  if (at < 0) {
    SDL_SetError("Failed to seek: %s", std::strerror(errno));
    return -1;
  }
  return static_cast<Sint64>(at);
}

// Returns after the first successful read, even a short one, so callers that need a full length
// must loop, as read_exact does. A read of 0 bytes is the end of the file and sets no error text.
size_t SDLCALL fd_read(void* userdata, void* ptr, size_t size, SDL_IOStatus* status) {
  for (;;) {
    const ssize_t got = ::read(descriptor_of(userdata), ptr, size);
    if (got > 0) {
      return static_cast<size_t>(got);
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      SDL_SetError("Failed to read: %s", std::strerror(errno));
      *status = SDL_IO_STATUS_ERROR;
    } else {
      *status = SDL_IO_STATUS_EOF;
    }
    return 0;
  }
}

// Unlike fd_read, keeps going until everything is written. On failure it returns the bytes already
// written, with the error status set, so the caller sees a short count.
size_t SDLCALL fd_write(void* userdata, const void* ptr, size_t size, SDL_IOStatus* status) {
  const auto* in = static_cast<const uint8_t*>(ptr);
  size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(descriptor_of(userdata), in + done, size - done);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    // A result of 0 counts as a failure too; otherwise the loop could spin without progress.
    if (put <= 0) {
      SDL_SetError("Failed to write: %s", put < 0 ? std::strerror(errno) : "nothing was written");
      *status = SDL_IO_STATUS_ERROR;
      break;
    }
    done += static_cast<size_t>(put);
  }
  return done;
}

bool SDLCALL fd_flush(void*, SDL_IOStatus*) { return true; }

bool SDLCALL fd_close(void* userdata) {
  // On Linux the descriptor is released even when close reports EINTR. Trying again could close a
  // descriptor that another thread has just been given, so EINTR counts as closed.
  if (::close(descriptor_of(userdata)) != 0 && errno != EINTR) {
    return SDL_SetError("Failed to close the file: %s", std::strerror(errno));
  }
  return true;
}

// Takes ownership of fd: the stream's close callback closes it, and if no stream can be made it is
// closed here, so the caller has nothing to release either way.
SDL_IOStream* stream_over(int fd) {
  SDL_IOStreamInterface iface;
  SDL_INIT_INTERFACE(&iface);
  iface.size = fd_size;
  iface.seek = fd_seek;
  iface.read = fd_read;
  iface.write = fd_write;
  iface.flush = fd_flush;
  iface.close = fd_close;
  SDL_IOStream* stream = SDL_OpenIO(&iface, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  if (stream == nullptr) {
    const KeptError kept;
    ::close(fd);
    kept.restore();
    return nullptr;
  }
  // sync_stream depends on this property to reach the descriptor behind the stream.
  SDL_SetNumberProperty(SDL_GetIOProperties(stream), SDL_PROP_IOSTREAM_FILE_DESCRIPTOR_NUMBER, fd);
  return stream;
}

std::atomic<uint32_t> g_injected_folder_sync_failures{0};

// Makes a rename in this folder durable.
bool sync_directory(const std::filesystem::path& folder) {
  // A bare file name such as "save.bin" has an empty parent path, which means the current folder.
  const std::string text = folder.empty() ? std::string(".") : path_to_utf8(folder);
  uint32_t injected = g_injected_folder_sync_failures.load();
  // Takes one injected failure per call. After a count of 2 the next two calls fail and the third
  // does the real flush. When another thread changes the counter first, the exchange reloads
  // injected and the loop tries again, so no failure is used twice and the count never drops below
  // 0.
  while (injected != 0 && !g_injected_folder_sync_failures.compare_exchange_weak(injected, injected - 1)) {
  }
  if (injected != 0) {
    return SDL_SetError("Failed to flush folder %s to disk: injected failure", text.c_str());
  }
  const int fd = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return SDL_SetError("Failed to open folder %s: %s", text.c_str(), std::strerror(errno));
  }
  const bool ok = ::fsync(fd) == 0;
  // Saved before close, which may change errno.
  const int error = errno;
  ::close(fd);
  if (!ok) {
    return SDL_SetError("Failed to flush folder %s to disk: %s", text.c_str(), std::strerror(error));
  }
  return true;
}

// The part of a temporary name that says which process wrote it: "<pid>-<start>-", where start is
// the process's start time in clock ticks after boot (field 22 of /proc/<pid>/stat). A process id
// alone may be taken again by another process; together with its start time it is not.
std::string owner_tag(pid_t pid, uint64_t start) { return std::to_string(pid) + "-" + std::to_string(start) + "-"; }

// Accepts only text that is a decimal number from end to end: "12" passes, while "", "-1", "12a"
// and values over 64 bits fail.
bool parse_number(std::string_view text, uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// The tag of this process. Read at each open, not kept: a forked child is another writer.
std::string own_owner_tag() {
  const pid_t self = ::getpid();
  return owner_tag(self, process_start_ticks(self));
}

// Whether the writer of a temporary named "<...>.tmp-<rest>" is known to be gone: its process
// does not exist any more, or the process with that id started at another time. Names that do
// not carry a writer (other files, other formats) are never taken as stale.
bool writer_gone(std::string_view rest) {
  // For "812-55012-77" the dashes are at 3 and 9, giving pid 812, start 55012 and number 77. If a
  // dash is missing, second is npos and the test below stops before any substr uses it.
  const size_t first = rest.find('-');
  const size_t second = first == std::string_view::npos ? first : rest.find('-', first + 1);
  uint64_t pid = 0, start = 0, number = 0;
  // A pid of 0 or one beyond pid_t is refused because kill gives 0 and negative ids another
  // meaning: they address process groups, not a single process.
  if (second == std::string_view::npos || !parse_number(rest.substr(0, first), pid) ||
      !parse_number(rest.substr(first + 1, second - first - 1), start) ||
      !parse_number(rest.substr(second + 1), number) || pid == 0 ||
      pid > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) {
    return false;
  }
  const auto id = static_cast<pid_t>(pid);
  // Signal 0 delivers nothing and only checks that the process exists. Only ESRCH proves it gone;
  // EPERM, for example, means it is running under another user.
  if (::kill(id, 0) != 0 && errno == ESRCH) {
    return true;
  }
  const uint64_t running_since = process_start_ticks(id);
  // An unreadable start time comes back as 0 and proves nothing, so the temporary is kept.
  return running_since != 0 && running_since != start;
}

// Removes the temporaries of writers to this destination that ended before their commit (a crash
// or a kill between open and commit). A live writer's temporary, this process's own included, is
// kept: its owner will commit or discard it.
void remove_stale_temporaries(const std::filesystem::path& destination) {
  namespace fs = std::filesystem;
  // For "save.bin" this is "save.bin.tmp-", so temporaries of other destinations in the same
  // folder do not match.
  const std::string prefix = path_to_utf8(destination.filename()) + ".tmp-";
  const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
  std::error_code error;
  // This clean-up is best effort: an error while listing the folder ends the loop, and the open
  // that called it carries on.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = path_to_utf8(it->path().filename());
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    if (!writer_gone(std::string_view(name).substr(prefix.size()))) {
      continue;
    }
    std::error_code ignored;
    if (it->is_regular_file(ignored) && fs::remove(it->path(), ignored)) {
      log(kIoLog, LogLevel::Info, "Removed {}, left by a save that did not finish", path_to_utf8(it->path()));
    }
  }
}

// size x count bytes; false when that is 0 or does not fit in 64 bits.
bool gui_total(uint64_t size, uint64_t count, uint64_t& total) {
  // Dividing avoids the overflow it tests for. With size 4 the largest count allowed is 2^62 - 1;
  // a count of 2^62 would make 2^64, which wraps to 0.
  if (size == 0 || count == 0 || count > std::numeric_limits<uint64_t>::max() / size) {
    return false;
  }
  total = size * count;
  return true;
}

}  // namespace

// Returns 0 when the start time cannot be read or parsed, which callers take as unknown. Relies on
// Linux's /proc.
uint64_t process_start_ticks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return 0;
  }
  // The command name in parentheses may hold blanks and parentheses: fields count from the last ')'.
  const size_t close = line.rfind(')');
  // The search runs from the end because a command named "a) b" would make the first ')' the wrong
  // one.
  if (close == std::string::npos) {
    return 0;
  }
  std::string_view rest = std::string_view(line).substr(close + 1);
  // Field 3 (the state) follows the name; the start time is field 22.
  for (int field = 3; field < 22; ++field) {
    // Each round skips the blanks and then one field. Nineteen rounds remove fields 3 to 21 and
    // leave rest at the blank before field 22; a line that ends too early gives 0.
    const size_t blank = rest.find_first_not_of(' ');
    const size_t next = blank == std::string_view::npos ? blank : rest.find(' ', blank);
    if (next == std::string_view::npos) {
      return 0;
    }
    rest.remove_prefix(next);
  }
  // The min covers a remainder of nothing but blanks: find_first_not_of then returns npos, the
  // whole view is dropped and parsing the empty text gives 0.
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  uint64_t start = 0;
  return parse_number(rest.substr(0, rest.find(' ')), start) ? start : 0;
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The char8_t string makes the path constructor read the bytes as UTF-8. The length is explicit,
// so the text needs no terminating zero.
std::filesystem::path path_from_utf8(const char* text, size_t length) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text), length));
}

// Returns null with SDL's error set on failure. Otherwise the caller owns the stream and closing
// it closes the descriptor.
SDL_IOStream* open_file(const std::filesystem::path& path, const char* mode, bool* missing) {
  std::string error;
  const int fd = platform::open_regular_file(path_to_utf8(path), mode, error, missing);
  if (fd < 0) {
    SDL_SetError("%s", error.c_str());
    return nullptr;
  }
  return stream_over(fd);
}

bool close_stream(SDL_IOStream* stream) { return SDL_CloseIO(stream); }

// Succeeds only if all length bytes arrive. On false, the bytes read so far are already in dst and
// the stream has moved past them; SDL_GetIOStatus tells the end of the stream from an error.
bool read_exact(SDL_IOStream* stream, void* dst, size_t length) {
  if (stream == nullptr) {
    return SDL_InvalidParamError("stream");
  }
  // A null pointer is fine for a length of 0, which is what an empty vector or span may pass.
  if (dst == nullptr && length != 0) {
    return SDL_InvalidParamError("dst");
  }
  auto* out = static_cast<uint8_t*>(dst);
  while (length > 0) {
    const size_t got = SDL_ReadIO(stream, out, length);
    if (got == 0) {
      return false;
    }
    out += got;
    length -= got;
  }
  return true;
}

// The counterpart of read_exact: false means that an unknown part of the data may already be in
// the stream.
bool write_exact(SDL_IOStream* stream, const void* src, size_t length) {
  if (stream == nullptr) {
    return SDL_InvalidParamError("stream");
  }
  if (src == nullptr && length != 0) {
    return SDL_InvalidParamError("src");
  }
  const auto* in = static_cast<const uint8_t*>(src);
  while (length > 0) {
    const size_t put = SDL_WriteIO(stream, in, length);
    if (put == 0) {
      return false;
    }
    in += put;
    length -= put;
  }
  return true;
}

bool read_at(SDL_IOStream* stream, uint64_t offset, void* dst, size_t length) {
  // Above the int64 maximum the cast below would turn the offset negative.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return SDL_SetError("Read offset is too large");
  }
  // The seek must land exactly on the offset, so both an error and any other position count as
  // failure. The stream's position is not put back afterwards; it ends after the bytes read.
  if (SDL_SeekIO(stream, static_cast<int64_t>(offset), SDL_IO_SEEK_SET) != static_cast<int64_t>(offset)) {
    return false;
  }
  return read_exact(stream, dst, length);
}

// Moves the stream's position like read_at, so a following plain write continues after these
// bytes.
bool write_at(SDL_IOStream* stream, uint64_t offset, const void* src, size_t length) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return SDL_SetError("Write offset is too large");
  }
  if (SDL_SeekIO(stream, static_cast<int64_t>(offset), SDL_IO_SEEK_SET) != static_cast<int64_t>(offset)) {
    return false;
  }
  return write_exact(stream, src, length);
}

std::optional<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path, uint64_t max_size,
                                                    bool* missing) {
  std::vector<uint8_t> bytes;
  std::string error;
  const platform::WholeRead read = platform::read_whole_file(path_to_utf8(path), max_size, bytes, error);
  // Set on every outcome, so a caller can tell an absent file from one that exists but could not
  // be read.
  if (missing != nullptr) {
    *missing = read == platform::WholeRead::kMissing;
  }
  if (read != platform::WholeRead::kRead) {
    SDL_SetError("%s", error.c_str());
    return std::nullopt;
  }
  return bytes;
}

bool create_directory(const std::filesystem::path& path) {
  // The parent of a bare file name is empty: there is nothing to create, and that counts as
  // success.
  if (path.empty()) {
    return true;
  }
  // SDL also creates missing parents and reports success if the folder already exists.
  return SDL_CreateDirectory(path_to_utf8(path).c_str());
}

// Writes straight to the destination, so a failure halfway leaves a partial file there.
// write_file_atomic keeps the old content in that case.
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  // The io:: is needed: the argument is a std::filesystem::path, so an unqualified call would also
  // find std::filesystem::create_directory and be ambiguous.
  if (!io::create_directory(path.parent_path())) {
    return false;
  }
  SDL_IOStream* stream = open_file(path, "wb");
  if (stream == nullptr) {
    return false;
  }
  if (!write_exact(stream, bytes.data(), bytes.size())) {
    const KeptError kept;
    SDL_CloseIO(stream);
    kept.restore();
    return false;
  }
  // The result of the close counts, since some write errors are reported only then.
  return SDL_CloseIO(stream);
}

// Copies from the current position of src to its end and closes neither stream.
bool copy_stream(SDL_IOStream* src, SDL_IOStream* dst) {
  uint8_t buffer[65536];
  for (;;) {
    const size_t got = SDL_ReadIO(src, buffer, sizeof(buffer));
    if (got == 0) {
      break;
    }
    if (!write_exact(dst, buffer, got)) {
      return false;
    }
  }
  // A read of 0 bytes can mean the end or an error; only the end makes the copy complete.
  return SDL_GetIOStatus(src) == SDL_IO_STATUS_EOF;
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : stream(other.stream), tempPath(std::move(other.tempPath)), destinationPath(std::move(other.destinationPath)) {
  // The source must forget both the stream and the path, or its destructor would close the stream
  // and delete the temporary that now belongs to this writer. The explicit clears matter because a
  // moved-from string may hold anything.
  other.stream = nullptr;
  other.tempPath.clear();
  other.destinationPath.clear();
}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  // Without this test, assigning a writer to itself would discard its own unfinished file.
  if (this != &other) {
    discard();
    stream = other.stream;
    tempPath = std::move(other.tempPath);
    destinationPath = std::move(other.destinationPath);
    other.stream = nullptr;
    other.tempPath.clear();
    other.destinationPath.clear();
  }
  return *this;
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

// On failure returns a writer that is not open, with the reason in SDL's error text. The temporary
// lies beside the destination, so the rename in commit stays within one filesystem.
AtomicFileWriter AtomicFileWriter::open(const std::filesystem::path& destination, InitialContent mode) {
  AtomicFileWriter writer;
  if (!io::create_directory(destination.parent_path())) {
    return writer;
  }
  remove_stale_temporaries(destination);
  const std::string dest = path_to_utf8(destination);
  for (int attempt = 0; attempt < 32; ++attempt) {
    // Random bits fill the upper half and the counter changes the lower: random 1 and counter 5
    // give 0x100000005. The "x" in the mode below asks for a new file, so a name already taken
    // fails and the next attempt draws another number.
    const uint64_t number = (static_cast<uint64_t>(random_bits()) << 32) ^ ++g_temp_counter;
    std::string temp = dest + ".tmp-" + own_owner_tag() + std::to_string(number);
    if (SDL_IOStream* stream = open_file(path_from_utf8(temp), "wb+x")) {
      writer.stream = stream;
      writer.tempPath = std::move(temp);
      break;
    }
  }
  if (writer.stream == nullptr) {
    return writer;
  }
  writer.destinationPath = dest;

  if (mode != InitialContent::Empty) {
    struct stat info;
    bool exists = ::stat(dest.c_str(), &info) == 0;
    // Only ENOENT means there is nothing to copy. Any other error may hide an existing file, and
    // starting empty would let commit replace its content with less than it held.
    if (!exists && errno != ENOENT) {
      const int error = errno;
      writer.discard();
      SDL_SetError("Failed to inspect destination: %s", std::strerror(error));
      return writer;
    }
    // A missing destination is fine unless the copy is required; in that case the open below fails
    // and supplies the error.
    if (exists || mode == InitialContent::CopyRequired) {
      bool ok = false;
      if (SDL_IOStream* source = open_file(destination, "rb")) {
        ok = copy_stream(source, writer.stream);
        const KeptError kept;
        SDL_CloseIO(source);
        kept.restore();
        // Rewinds so that the caller starts at the beginning of the copied content instead of its
        // end.
        ok = ok && SDL_SeekIO(writer.stream, 0, SDL_IO_SEEK_SET) == 0;
      }
      if (!ok) {
        const KeptError kept;
        writer.discard();
        kept.restore();
        return writer;
      }
    }
  }
  return writer;
}

bool AtomicFileWriter::commit() {
  if (stream == nullptr) {
    return SDL_SetError("Atomic file writer is not open");
  }
  // Data first, then the name: the rename must never expose a file whose blocks are not on disk.
  if (!SDL_FlushIO(stream) || !sync_stream(stream, tempPath)) {
    const KeptError kept;
    discard();
    kept.restore();
    return false;
  }
  SDL_IOStream* closing = stream;
  // SDL_CloseIO frees the stream even when it reports failure, so the member is cleared first and
  // discard cannot close it a second time.
  stream = nullptr;
  if (!SDL_CloseIO(closing)) {
    const KeptError kept;
    discard();
    kept.restore();
    return false;
  }
  // The rename swaps the whole file in at once: anyone opening the destination gets either the old
  // content or the new. If it fails, the destination is untouched and discard removes the
  // temporary.
  if (!SDL_RenamePath(tempPath.c_str(), destinationPath.c_str())) {
    const KeptError kept;
    discard();
    kept.restore();
    return false;
  }
  // Taken before the members are cleared, for the folder flush and the log. An empty tempPath then
  // tells discard that there is nothing left to delete.
  const std::filesystem::path destination = path_from_utf8(destinationPath.data(), destinationPath.size());
  const std::filesystem::path folder = destination.parent_path();
  tempPath.clear();
  destinationPath.clear();
  // The destination already holds the new content, so the save succeeded; a failed folder flush
  // only means the rename may not survive a power loss.
  if (!sync_directory(folder)) {
    log(kIoLog, LogLevel::Warning, "Saved {}, but the folder could not be flushed to disk: {}",
        path_to_utf8(destination), SDL_GetError());
  }
  return true;
}

// Sets the count, replacing what was left of an earlier one; 0 switches the injection off.
void inject_folder_sync_failures(uint32_t count) { g_injected_folder_sync_failures.store(count); }

// Can be called in any state and repeatedly: after a commit or an earlier discard, stream and
// tempPath are empty and nothing happens. Its SDL calls may change the error text, so callers that
// report a failure keep that text first.
void AtomicFileWriter::discard() {
  if (stream != nullptr) {
    SDL_CloseIO(stream);
    stream = nullptr;
  }
  if (!tempPath.empty()) {
    SDL_RemovePath(tempPath.c_str());
  }
  tempPath.clear();
  destinationPath.clear();
}

bool write_file_atomic(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  AtomicFileWriter writer = AtomicFileWriter::open(path, InitialContent::Empty);
  if (!writer.is_open()) {
    return false;
  }
  if (!write_exact(writer.stream, bytes.data(), bytes.size()) || !writer.commit()) {
    // The destructor would discard as well, but only after this point, where it could overwrite
    // the error. Doing it here leaves the destructor nothing to do, so the restored text reaches
    // the caller.
    const KeptError kept;
    writer.discard();
    kept.restore();
    return false;
  }
  return true;
}

SDL_IOStream* gui_file_open(const char* filename, const char* mode) {
  if (filename == nullptr || mode == nullptr) {
    return nullptr;
  }
  return open_file(path_from_utf8(filename, std::strlen(filename)), mode);
}

// Closing a null file counts as success.
bool gui_file_close(SDL_IOStream* file) { return file == nullptr || SDL_CloseIO(file); }

int64_t gui_file_size(SDL_IOStream* file) {
  if (file == nullptr) {
    return -1;
  }
  const int64_t size = SDL_GetIOSize(file);
  return size < 0 ? -1 : size;
}

// Counts like fread: the result is the number of complete items, and 0 for a null argument, an
// empty request or a total that overflows.
uint64_t gui_file_read(void* data, uint64_t size, uint64_t count, SDL_IOStream* file) {
  uint64_t total = 0;
  if (file == nullptr || data == nullptr || !gui_total(size, count, total)) {
    return 0;
  }
  auto* out = static_cast<uint8_t*>(data);
  uint64_t done = 0;
  while (done < total) {
    const size_t got = SDL_ReadIO(file, out + done, static_cast<size_t>(total - done));
    if (got == 0) {
      // With items of 4 bytes and the stream ending after 18, this returns 4. The 2 bytes of the
      // incomplete item are in data all the same, and the stream has moved past them.
      return done / size;
    }
    done += got;
  }
  return count;
}

// Counts complete items as gui_file_read does, so a result below count means the write stopped
// early, perhaps in the middle of an item.
uint64_t gui_file_write(const void* data, uint64_t size, uint64_t count, SDL_IOStream* file) {
  uint64_t total = 0;
  if (file == nullptr || data == nullptr || !gui_total(size, count, total)) {
    return 0;
  }
  const auto* in = static_cast<const uint8_t*>(data);
  uint64_t done = 0;
  while (done < total) {
    const size_t put = SDL_WriteIO(file, in + done, static_cast<size_t>(total - done));
    if (put == 0) {
      return done / size;
    }
    done += put;
  }
  return count;
}

}  // namespace nimbus::io
