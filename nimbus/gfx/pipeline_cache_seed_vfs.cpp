// A read-only SQLite VFS over the layer's file streams (which refuse FIFOs and devices), through
// which the bundled seed database is opened: every file is read-only and immutable, every lock is
// granted without doing anything, and what SQLite needs beside files (randomness, sleeping, the
// clock) goes to the default VFS.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

#include <SDL3/SDL_iostream.h>
#include <sqlite3.h>

#include "nimbus/gfx/pipeline_cache_db.h"
#include "nimbus/io.h"

namespace nimbus::gfx::pipeline_cache {
namespace {

// Lets SQLite read a database through SDL streams. register_seed_vfs fills g_vfs once and
// registers it by name; a connection that names this VFS goes through vfs_open, which puts a
// stream and the kFileMethods table into the SeedFile that SQLite allocated. From there file_read,
// file_size and file_close work on that stream, while writing and truncating report a read-only
// file and the locking calls succeed at once. The default VFS is reached through pAppData.
struct SeedFile {
  sqlite3_file base;  // first: SQLite sees the file as this
  SDL_IOStream* stream;
};
// One pointer for the base and one for the stream, so this holds on 64-bit targets.
static_assert(sizeof(SeedFile) == 16);

sqlite3_vfs* default_vfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int file_close(sqlite3_file* file) {
  auto* f = reinterpret_cast<SeedFile*>(file);
  // The stream is set to null after closing, so a second call finds nothing to close.
  if (f->stream != nullptr) SDL_CloseIO(f->stream);
  f->stream = nullptr;
  return SQLITE_OK;
}

int file_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  auto* f = reinterpret_cast<SeedFile*>(file);
  if (f->stream == nullptr || amount < 0 || offset < 0) return SQLITE_IOERR_READ;
  // SQLite reads pages in any order, so each call seeks to its own offset.
  if (SDL_SeekIO(f->stream, offset, SDL_IO_SEEK_SET) < 0) return SQLITE_IOERR_SEEK;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t total = 0;
  // SDL_ReadIO may hand over fewer bytes than asked before the end is reached, so the loop goes on
  // until the amount is met or a read gives nothing.
  while (total < static_cast<size_t>(amount)) {
    const size_t got = SDL_ReadIO(f->stream, out + total, static_cast<size_t>(amount) - total);
    if (got == 0) {
      // Zero bytes can mean the end or a failure, and the status tells which. With 100 bytes
      // wanted and 60 left in the file, the last 40 are zeroed and a short read is reported.
      if (SDL_GetIOStatus(f->stream) != SDL_IO_STATUS_EOF) return SQLITE_IOERR_READ;
      // SQLite expects the rest of a short read zeroed.
      std::memset(out + total, 0, static_cast<size_t>(amount) - total);
      return SQLITE_IOERR_SHORT_READ;
    }
    total += got;
    if (total > static_cast<size_t>(INT_MAX)) return SQLITE_IOERR_READ;
  }
  return SQLITE_OK;
}

int file_write(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int file_truncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int file_sync(sqlite3_file*, int) { return SQLITE_OK; }

int file_size(sqlite3_file* file, sqlite3_int64* size) {
  auto* f = reinterpret_cast<SeedFile*>(file);
  // A missing stream and a size that SDL cannot tell both come out negative and fail below.
  const Sint64 s = f->stream != nullptr ? SDL_GetIOSize(f->stream) : -1;
  if (s < 0) return SQLITE_IOERR_FSTAT;
  *size = s;
  return SQLITE_OK;
}

int file_lock(sqlite3_file*, int) { return SQLITE_OK; }
int file_unlock(sqlite3_file*, int) { return SQLITE_OK; }

int file_check_reserved_lock(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}

int file_control(sqlite3_file*, int op, void* arg) {
  switch (op) {
    case SQLITE_FCNTL_LOCKSTATE:
    // Both answers are written as an int: 0 says that no lock is held, or that the file has not
    // moved.
    case SQLITE_FCNTL_HAS_MOVED: *static_cast<int*>(arg) = 0; return SQLITE_OK;
    case SQLITE_FCNTL_SIZE_HINT: return SQLITE_OK;
    // The standard answer for a request that a VFS does not know; it is not treated as an I/O
    // failure.
    default: return SQLITE_NOTFOUND;
  }
}

int file_sector_size(sqlite3_file*) { return 4096; }
int file_device_characteristics(sqlite3_file*) {
  // Immutable lets SQLite skip locking and the checks for changes by others, so the file must not
  // be altered while it is open.
  return SQLITE_IOCAP_IMMUTABLE | SQLITE_IOCAP_UNDELETABLE_WHEN_OPEN;
}

// Version 1 of the table: SQLite looks no further than the device characteristics, so the
// shared-memory and mapping entries can stay null.
const sqlite3_io_methods kFileMethods = {
    1,
    file_close,
    file_read,
    file_write,
    file_truncate,
    file_sync,
    file_size,
    file_lock,
    file_unlock,
    file_check_reserved_lock,
    file_control,
    file_sector_size,
    file_device_characteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* f = reinterpret_cast<SeedFile*>(file);
  // Zeroed first so that pMethods is null on every early return; SQLite calls xClose only when it
  // is set.
  std::memset(f, 0, sizeof(*f));
  constexpr int kAccess = SQLITE_OPEN_READONLY | SQLITE_OPEN_READWRITE;
  // A null name asks for a temporary file, which would need writing. It is refused, as is any open
  // that is not purely read-only.
  if (name == nullptr || (flags & kAccess) != SQLITE_OPEN_READONLY) return SQLITE_CANTOPEN;
  f->stream = io::open_file(io::path_from_utf8(name, std::strlen(name)), "rb");
  if (f->stream == nullptr) return SQLITE_CANTOPEN;
  f->base.pMethods = &kFileMethods;
  if (outFlags != nullptr) *outFlags = SQLITE_OPEN_READONLY;
  return SQLITE_OK;
}

int vfs_delete(sqlite3_vfs*, const char*, int) { return SQLITE_READONLY; }

int vfs_access(sqlite3_vfs*, const char* name, int query, int* result) {
  if (result == nullptr) return SQLITE_IOERR_ACCESS;
  *result = 0;
  // A file counts as present and readable if it opens; a question about write access keeps the
  // answer 0.
  if (name != nullptr && query != SQLITE_ACCESS_READWRITE) {
    if (SDL_IOStream* s = io::open_file(io::path_from_utf8(name, std::strlen(name)), "rb")) {
      SDL_CloseIO(s);
      *result = 1;
    }
  }
  return SQLITE_OK;
}

int vfs_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  if (name == nullptr || out == nullptr || size <= 0) return SQLITE_CANTOPEN;
  // The name is taken as given, without resolving it against the current folder; one byte is kept
  // for the terminator.
  const size_t n = std::min(std::strlen(name), static_cast<size_t>(size) - 1);
  std::memcpy(out, name, n);
  out[n] = '\0';
  return SQLITE_OK;
}

void* vfs_dl_open(sqlite3_vfs*, const char*) { return nullptr; }
void vfs_dl_error(sqlite3_vfs*, int size, char* out) {
  if (out != nullptr && size > 0) sqlite3_snprintf(size, out, "%s", "Dynamic loading is unsupported");
}
void (*vfs_dl_sym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void vfs_dl_close(sqlite3_vfs*, void*) {}

int vfs_randomness(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* d = default_vfs(vfs);
  if (d != nullptr && d->xRandomness != nullptr) return d->xRandomness(d, size, out);
  if (out != nullptr && size > 0) std::memset(out, 0, static_cast<size_t>(size));
  return size;
}

int vfs_sleep(sqlite3_vfs* vfs, int microseconds) {
  sqlite3_vfs* d = default_vfs(vfs);
  if (d != nullptr && d->xSleep != nullptr) return d->xSleep(d, microseconds);
  return microseconds;
}

int vfs_current_time(sqlite3_vfs* vfs, double* now) {
  sqlite3_vfs* d = default_vfs(vfs);
  if (d != nullptr && d->xCurrentTime != nullptr) return d->xCurrentTime(d, now);
  *now = 2440587.5;  // 1970-01-01 00:00 as a Julian day
  return SQLITE_OK;
}

int vfs_get_last_error(sqlite3_vfs*, int, char*) { return 0; }

sqlite3_vfs g_vfs{};
// Counts as failed until sqlite3_vfs_register has reported success.
int g_registered = SQLITE_ERROR;
std::once_flag g_once;

}  // namespace

bool seed_path_not_regular(const char* path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as regular.
  return ::stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

bool register_seed_vfs() {
  // A failed registration is not tried again; later calls return the stored result.
  std::call_once(g_once, [] {
    g_vfs.iVersion = 1;
    g_vfs.szOsFile = sizeof(SeedFile);
    g_vfs.mxPathname = 4096;
    g_vfs.zName = kSeedVfsName;
    // A null name asks for the default VFS. Should there be none, vfs_randomness, vfs_sleep and
    // vfs_current_time have their own fallbacks.
    g_vfs.pAppData = sqlite3_vfs_find(nullptr);
    g_vfs.xOpen = vfs_open;
    g_vfs.xDelete = vfs_delete;
    g_vfs.xAccess = vfs_access;
    g_vfs.xFullPathname = vfs_full_pathname;
    g_vfs.xDlOpen = vfs_dl_open;
    g_vfs.xDlError = vfs_dl_error;
    g_vfs.xDlSym = vfs_dl_sym;
    g_vfs.xDlClose = vfs_dl_close;
    g_vfs.xRandomness = vfs_randomness;
    g_vfs.xSleep = vfs_sleep;
    g_vfs.xCurrentTime = vfs_current_time;
    g_vfs.xGetLastError = vfs_get_last_error;
    // SQLite keeps the pointer, so g_vfs has static lifetime. The 0 leaves the default VFS in
    // place, so only connections that name this one use it.
    g_registered = sqlite3_vfs_register(&g_vfs, 0);
  });
  return g_registered == SQLITE_OK;
}

}  // namespace nimbus::gfx::pipeline_cache
