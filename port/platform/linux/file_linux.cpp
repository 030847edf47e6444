// Files and folders on Linux: pread, readdir and mkdir.
#include "port/platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "port/platform/linux/error_text.h"

namespace port::platform {

using detail::errno_text;

// Gives positioned reads and a lazy read-only map of one regular file, and helpers that list,
// identify, test and create folders and files. A ReadFile owns its descriptor and its map; moving
// hands both over and leaves the source closed, so each is released once. open must succeed before
// reads or maps return data. Calls that can fail report it by their return value, and some add a
// message for the user.
ReadFile::ReadFile(ReadFile&& other) noexcept : m_fd(other.m_fd), m_size(other.m_size), m_map(other.m_map) {
  other.m_fd = -1;
  other.m_size = 0;
  other.m_map = nullptr;
}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    // Releases this object's own file first, as the assignments below would lose its descriptor
    // and map.
    close();
    m_fd = other.m_fd;
    m_size = other.m_size;
    m_map = other.m_map;
    other.m_fd = -1;
    other.m_size = 0;
    other.m_map = nullptr;
  }
  return *this;
}

ReadFile::~ReadFile() { close(); }

namespace {

// What a file that is not a regular one is, for messages.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

}  // namespace

// A file that was already open stays in use until the new one has passed every check, so a failed
// open leaves the object as it was.
bool ReadFile::open(const std::string& path, std::string& error) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, possibly forever; what was opened is
  // checked before anything is read from it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "Could not open \"" + path + "\" for reading: " + errno_text(errno) + ".";
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = "Could not read the size of \"" + path + "\": " + errno_text(errno) + ".";
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "Could not open \"" + path + "\" for reading: it is " + kind_of(st.st_mode) + ", not a regular file.";
    ::close(fd);
    return false;
  }
  // The flag was needed only for the opening itself, so it is taken off again once the file is
  // known to be regular.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = "Could not open \"" + path + "\" for reading: " + errno_text(errno) + ".";
    ::close(fd);
    return false;
  }
  close();
  m_fd = fd;
  m_size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// Returns the number of bytes read, which is below n only at the end of the file, or -1 without an
// open file or on an error. An error discards the count of what was already read.
std::int64_t ReadFile::read_at(std::uint64_t offset, void* dst, std::size_t n) {
  if (m_fd < 0) return -1;
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(INT64_MAX);
  if (offset >= kMaxOffset) return 0;  // no file reaches that far
  // Keeps offset + done within the signed range of off_t in the loop below.
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, kMaxOffset - offset));
  auto* out = static_cast<unsigned char*>(dst);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      // A signal interrupted the call before it read anything, so the same range is tried again.
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;  // end of file
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

// Maps on the first call and returns the same pointer until close. The result is null for a closed
// or empty file or when mmap fails; a failure is not remembered, so the next call tries again. The
// length is the size found by open, not any later growth.
const std::uint8_t* ReadFile::map() {
  if (m_map == nullptr && m_fd >= 0 && m_size > 0) {
    // Shared, so that the map shows what positioned reads would read.
    void* p = mmap(nullptr, static_cast<std::size_t>(m_size), PROT_READ, MAP_SHARED, m_fd, 0);
    if (p != MAP_FAILED) m_map = p;
  }
  return static_cast<const std::uint8_t*>(m_map);
}

// Asks the system again, where m_size keeps the size from open. size is untouched on failure.
bool ReadFile::current_size(std::uint64_t& size) const {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

void ReadFile::close() {
  // munmap needs the mapped length, so this must come before m_size is cleared. Pointers from
  // map() end here. A second close does nothing.
  if (m_map != nullptr) munmap(m_map, static_cast<std::size_t>(m_size));
  m_map = nullptr;
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_size = 0;
}

bool list_dir(const std::string& path, std::vector<DirEntry>& out, std::string& error) {
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    error = "Could not list the folder \"" + path + "\": " + errno_text(errno) + ".";
    return false;
  }
  std::vector<DirEntry> entries;
  const int dir_fd = dirfd(dir);
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirEntry item;
    item.name = name;
    struct stat st;
    // Follows symbolic links, so a link to a folder counts as a folder. An entry that cannot be
    // examined, such as a dangling link, is still listed with its default values.
    if (fstatat(dir_fd, name.c_str(), &st, 0) == 0) {
      item.is_dir = S_ISDIR(st.st_mode);
      item.size = item.is_dir ? 0 : static_cast<std::uint64_t>(st.st_size);
    }
    entries.push_back(std::move(item));
  }
  // Saved at once, because closedir may change errno.
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) {
    error = "Could not list the folder \"" + path + "\": " + errno_text(read_error) + ".";
    return false;
  }
  // readdir promises no order. Names compare byte by byte, so "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  // out is replaced only here, so a failed listing leaves it unchanged.
  out = std::move(entries);
  return true;
}

// Two paths with equal device and inode lead to the same file, also through hard or symbolic
// links.
bool file_id(const std::string& path, FileId& id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool make_dirs(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "Cannot create a folder with an empty path.";
    return false;
  }
  // Each prefix that ends before a '/' is a parent; the whole path comes last.
  std::size_t end = 0;
  while (end != std::string::npos) {
    // Searching from end + 1 skips a leading slash: "/a/b" gives "/a" and then "/a/b".
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    if (part.empty() || part.back() == '/') continue;  // leading or doubled slashes
    if (mkdir(part.c_str(), 0777) == 0) continue;
    // Kept because is_dir calls stat, which can overwrite errno.
    const int err = errno;
    // Some file systems report EACCES or EROFS for an existing folder instead of EEXIST.
    if (is_dir(part)) continue;
    if (err == EEXIST) {
      error = "Could not create the folder \"" + path + "\": \"" + part +
              "\" exists and is not a folder.";
    } else {
      error = "Could not create the folder \"" + part + "\": " + errno_text(err) + ".";
    }
    // Parents created before the failure stay in place.
    return false;
  }
  return true;
}

}  // namespace port::platform
