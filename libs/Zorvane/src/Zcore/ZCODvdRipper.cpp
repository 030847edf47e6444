// Disc rippers into main memory and into ARAM; Yaz0 streams through a read buffer, Yay0 goes to
// the decompression service.
#include "Zcore/ZCODvdRipper.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Zcore/ZCOAram.h"
#include "Zcore/ZCOAramPiece.h"
#include "Zcore/ZCOAramStream.h"
#include "Zcore/ZCODecompService.h"
#include "Zcore/ZCODecompStream.h"
#include "Zcore/ZCODvdFile.h"
#include "Zcore/ZCORound.h"
#include "Zstream/ZSPFileInputStream.h"
#include "port/console/os/os.h"
#include "port/console/os/os_time.h"

namespace {

// Reads disc files into main memory or ARAM and expands compressed ones on the way. Both rippers
// examine a file's first 32 bytes and share one Yaz0 path: streamDecode pulls pieces through
// fetchFromDisc into a read buffer, and the decoder writes to the destination or hands staged
// pieces to sendToAram. Disc reads made here go through readRetrying, so the retry and retrace
// settings act in one place. An ARAM copy is a command that must go through start, sync and
// destroy in that order; the file's mAramMutex and mAramBusy mark admit one copy per file at a
// time.
constexpr const char* kDvdRipperUnit = "libs/Zorvane/src/Zcore/ZCODvdRipper";
constexpr std::uint32_t kMinReadBuffer = ZCODecompStream::kWindowSize;
// Size of the staging buffer for ARAM; a multiple of 32, so a full stage goes out without padding.
constexpr std::uint32_t kStageSize = 256;

// Stands in for the program's retrace wait: one NTSC retrace period of OS time, polled as game
// code polls it (each reading of the time is a preemption point).
void waitOneRetracePeriod() {
  constexpr std::int64_t kRetracePeriodNs = 16'683'350;
  // The end is fixed once before the loop, so time spent preempted inside the loop counts towards
  // the wait.
  const std::int64_t end = OSTimeNow() + OSNanosecondsToTicks(kRetracePeriodNs);
  while (OSTimeNow() < end) {
  }
}

// Installed by the program's start-up; read by whichever thread retries a read.
std::atomic<ZCORetraceWait> sRetraceWait{waitOneRetracePeriod};

// Settings of the unit; changed by the application's start-up only.
std::uint32_t sMemoryReadBuffer = 1024;
// The ARAM ripper keeps its own buffer size and retry switch, so changing one ripper leaves the
// other as it was.
std::uint32_t sAramReadBuffer = 1024;
bool sMemoryRetry = true;
bool sAramRetry = true;
// Cleared at exit by its destructor.
ZSPPtrList sFinished;

// A limit of 0 means none.
std::uint32_t limited(std::uint32_t value, std::uint32_t limit) { return limit != 0 && limit < value ? limit : value; }

// The sign of the alignment picks the end of the heap: 32 allocates from the head, -32 from the
// tail. Any direction other than 1 means the tail.
void* allocDirected(std::uint32_t size, ZCOHeap* heap, std::int32_t direction) {
  return ZCOHeap::alloc(size, direction == 1 ? 32 : -32, heap);
}

// The file's first 32 bytes, as the rippers examine them.
struct THead {
  // The defaults describe a stored file. When the caller does not ask for expansion readHead is
  // not called, and these values alone send the rip down the plain path.
  std::int32_t compression = ZCO_COMPRESSION_NONE;
  std::uint32_t decoded = 0;
};

// Leaves *head untouched when the read fails, so callers must test the result before using it.
bool readHead(ZCODvdFile* file, bool retry, THead* head) {
  alignas(32) std::uint8_t bytes[32] = {};
  // A file shorter than 32 bytes is read only to its end, and the format check is told the real
  // count: a 20-byte file passes 20, not 32.
  const std::uint32_t count = std::min<std::uint32_t>(32, file->fileSize());
  if (!ZCODvdRipper::readRetrying(file, bytes, count, 0, retry)) return false;
  head->compression = ZCODecompService::detectFormat(bytes, count);
  head->decoded = ZCODecompService::decodedLength(bytes, count);
  return true;
}

// Feeds the windowed decoder from the disc in read-buffer-sized pieces.
struct TDiscSource {
  ZCODvdFile* file;
  std::uint32_t fileOffset;  // where the compressed data starts
  std::uint8_t* buffer;
  std::uint32_t bufferSize;
  std::uint32_t compressedSize;
  bool retry;
  // buffer[0] to buffer[cached - 1] hold the compressed bytes from cachedFrom on; cached = 0 means
  // the buffer holds nothing usable, which is also the state before the first read.
  std::uint32_t cachedFrom = 0;  // offset in the compressed data of buffer[0]
  std::uint32_t cached = 0;
};

// Serves any run of compressed bytes, looping between copying from the buffer and refilling it.
// With 1024 bytes cached from 0, a request for 100 bytes at 1000 copies 24, refills from 1024 and
// copies the other 76.
bool fetchFromDisc(void* context, std::uint32_t offset, std::uint8_t* into, std::uint32_t count) {
  auto* source = static_cast<TDiscSource*>(context);
  while (count > 0) {
    if (offset >= source->cachedFrom && offset < source->cachedFrom + source->cached) {
      const std::uint32_t n = std::min<std::uint32_t>(count, source->cachedFrom + source->cached - offset);
      std::memcpy(into, source->buffer + (offset - source->cachedFrom), n);
      into += n;
      offset += n;
      count -= n;
      continue;
    }
    // The last piece is cut to what is left: with a 1024-byte buffer and 2500 compressed bytes,
    // the refill at 2048 reads 452. At exactly 2500 n is 0, and the request fails as running past
    // the data.
    const std::uint32_t n = std::min<std::uint32_t>(source->bufferSize, source->compressedSize - offset);
    source->cachedFrom = offset;
    // Marked empty before the read, because a failed read may leave the buffer partly overwritten;
    // cached is set again only once all n bytes are in.
    source->cached = 0;
    if (n == 0 ||
        !ZCODvdRipper::readRetrying(source->file, source->buffer, n, source->fileOffset + offset, source->retry)) {
      return false;
    }
    source->cached = n;
  }
  return true;
}

// Working memory of one streaming decode, from the system heap; freed with the object.
class TStreamMemory {
public:
  // Allocates everything up front and records the outcome in mComplete instead of failing midway;
  // the owner must test mComplete before using any pointer. Buffers that were not asked for stay
  // null and do not count as missing.
  TStreamMemory(std::uint32_t readSize, std::int32_t readAlignment, bool ring, bool stage) {
    ZCOHeap* system = ZCOHeap::systemHeap();
    mRead = static_cast<std::uint8_t*>(ZCOHeap::alloc(readSize, readAlignment, system));
    mWindow = static_cast<std::uint8_t*>(ZCOHeap::alloc(ZCODecompStream::kWindowSize, -32, system));
    if (ring) mRing = static_cast<std::uint8_t*>(ZCOHeap::alloc(ZCODecompStream::kRingSize, -4, system));
    if (stage) mStage = static_cast<std::uint8_t*>(ZCOHeap::alloc(kStageSize, 32, system));
    mComplete = mRead != nullptr && mWindow != nullptr && (!ring || mRing != nullptr) && (!stage || mStage != nullptr);
  }
  ~TStreamMemory() {
    // Covers a partly successful construction too: whatever was not allocated is still null from
    // its initialiser and is skipped.
    for (std::uint8_t* p : {mRead, mWindow, mRing, mStage}) {
      if (p != nullptr) ZCOHeap::free(p, nullptr);
    }
  }
  // A copy would free the same four buffers a second time.
  TStreamMemory(const TStreamMemory&) = delete;
  TStreamMemory& operator=(const TStreamMemory&) = delete;

  bool mComplete;
  std::uint8_t* mRead = nullptr;
  std::uint8_t* mWindow = nullptr;
  std::uint8_t* mRing = nullptr;
  std::uint8_t* mStage = nullptr;
};

struct TAramSink {
  // Where the next piece goes; sendToAram moves it on after each transfer.
  std::uint32_t address;
  std::uint8_t* stage;
};

// Whole 32-byte units: the tail of a last, partial piece is zero.
bool sendToAram(void* context, const std::uint8_t* bytes, std::uint32_t count) {
  auto* sink = static_cast<TAramSink*>(context);
  // A piece is at most the stage's size.
  const auto rounded = static_cast<std::uint32_t>(ZCORoundUp32(count));
  // The zeros are written to the stage while the transfer reads from bytes, so this relies on the
  // decoder passing the stage itself as bytes. A last piece of 70 bytes becomes 96, with 26 zeros
  // behind it.
  std::memset(sink->stage + count, 0, rounded - count);
  if (!ZCOAramPiece::orderSync(ZCOAramCommand::kToAram, reinterpret_cast<std::uintptr_t>(bytes), sink->address,
                               rounded, nullptr)) {
    return false;
  }
  // Advances by the rounded size, so pieces join without a gap only while each one but the last is
  // a multiple of 32 bytes.
  sink->address += rounded;
  return true;
}

// Both streaming decoders: the same source, a destination in memory or the ARAM sink.
std::int32_t streamDecode(const char* who, ZCODvdFile* file, std::uint8_t* dst, TAramSink* aram,
                          std::uint32_t fileLength, std::uint32_t limit, std::uint32_t skip, std::uint32_t fileOffset,
                          std::uint32_t readSize, std::int32_t readAlignment, bool retry) {
  // Raises only the local copy; readBufferSize still reports the size that was set.
  if (readSize < kMinReadBuffer) readSize = kMinReadBuffer;
  // The ring is needed when the decoded output does not stay whole in dst: with a skip the leading
  // bytes are dropped, and on the way to ARAM the stage is reused for each piece.
  TStreamMemory memory(readSize, readAlignment, skip != 0 || aram != nullptr, aram != nullptr);
  if (!memory.mComplete) {
    ZCOReportf("%s: no memory in the system heap to decode %s\n", who, file->name());
    return -1;
  }
  // An offset at or past the end gives a compressed size of 0 instead of wrapping round, and the
  // first fetch then fails.
  TDiscSource source{file, fileOffset, memory.mRead, readSize, fileLength > fileOffset ? fileLength - fileOffset : 0,
                     retry};
  ZCOErrorText error;
  bool ok;
  if (aram != nullptr) {
    // The stage belongs to memory and is freed when this function returns, so the sink's pointer
    // is good only for this decode.
    aram->stage = memory.mStage;
    ok = ZCODecompStream::decodeYaz0ToSink(fetchFromDisc, &source, source.compressedSize, memory.mWindow,
                                           memory.mRing, memory.mStage, kStageSize, sendToAram, aram, limit, skip,
                                           nullptr, &error);
  } else {
    ok = ZCODecompStream::decodeYaz0(fetchFromDisc, &source, source.compressedSize, memory.mWindow, memory.mRing, dst,
                                     limit, skip, nullptr, &error);
  }
  if (ok) return 0;
  ZCOReportf("%s: %s was refused: %s\n", who, file->name(), error.text());
  return -1;
}

}  // namespace

// ---- Memory ripper -----------------------------------------------------------------------------

void ZCODvdRipper::setReadBufferSize(std::uint32_t size) { sMemoryReadBuffer = size; }
std::uint32_t ZCODvdRipper::readBufferSize() { return sMemoryReadBuffer; }
void ZCODvdRipper::setRetry(bool on) { sMemoryRetry = on; }
void ZCODvdRipper::setRetraceWait(ZCORetraceWait wait) {
  // The stored pointer is never null, which lets readRetrying call it without a test.
  sRetraceWait.store(wait != nullptr ? wait : waitOneRetracePeriod);
}

bool ZCODvdRipper::readRetrying(ZCODvdFile* file, void* buffer, std::uint32_t length, std::uint32_t offset,
                                bool retry) {
  // With retry on there are five attempts and four waits between them, about 67 ms with the
  // default wait; with it off, one attempt and no wait.
  const std::uint32_t attempts = retry ? kReadAttempts : 1;
  std::int32_t result = -1;
  for (std::uint32_t i = 0; i < attempts; ++i) {
    // The drive gets a retrace to recover before the next try.
    if (i != 0) sRetraceWait.load()();
    result = file->readAt(buffer, static_cast<std::int32_t>(length), offset);
    // Only the full length counts as success. A short read is retried from the start of the range
    // just like an error, so a failed call may leave part of the buffer written.
    if (result == static_cast<std::int32_t>(length)) return true;
  }
  ZCOReportf("ZCODvdRipper: reading 0x%X bytes at 0x%X of %s failed %u time(s) (last result %d); giving up.\n", length,
             offset, file->name(), attempts, static_cast<int>(result));
  return false;
}

bool ZCODvdRipper::expandedLength(ZCODvdFile* file, std::uint32_t* length) {
  THead head;
  if (!readHead(file, sMemoryRetry, &head)) return false;
  *length = head.compression != ZCO_COMPRESSION_NONE ? head.decoded : file->fileSize();
  return true;
}

std::int32_t ZCODvdRipper::decodeSZSStream(ZCODvdFile* file, void* dst, std::uint32_t fileLength, std::uint32_t limit,
                                           std::uint32_t skip, std::uint32_t fileOffset) {
  // The read buffer comes from the tail of the system heap here, while the ARAM ripper takes its
  // own from the head.
  return streamDecode("ZCODvdRipper", file, static_cast<std::uint8_t*>(dst), nullptr, fileLength, limit, skip,
                      fileOffset, sMemoryReadBuffer, -32, sMemoryRetry);
}

void* ZCODvdRipper::readToMemory(ZCODvdFile* file, void* buffer, std::int32_t expandSwitch, std::uint32_t sizeLimit,
                                 ZCOHeap* heap, std::int32_t direction, std::uint32_t offset,
                                 std::int32_t* outCompression, std::uint32_t* outSize) {
  // Cleared before anything can fail, so a null return leaves a delivered size of 0.
  if (outSize != nullptr) *outSize = 0;
  if (outCompression != nullptr) *outCompression = ZCO_COMPRESSION_NONE;
  const std::uint32_t size = file->fileSize();
  std::uint32_t rounded = 0;
  // Rounding a size close to the 32-bit limit up to 32 would wrap to a tiny number, so such a file
  // is turned away before a buffer is sized from it.
  if (!ZCORoundUp32Fits(size, &rounded)) {
    ZCOReportf("ZCODvdRipper: %s of 0x%X bytes does not fit a buffer\n", file->name(), size);
    return nullptr;
  }
  THead head;
  if (expandSwitch == kZCORipExpand && !readHead(file, sMemoryRetry, &head)) return nullptr;
  // Set as soon as the format is known, so it keeps the detected compression even when a later
  // step fails and null is returned.
  if (outCompression != nullptr) *outCompression = head.compression;

  // Must be taken before buffer is assigned below: afterwards a caller's buffer and one allocated
  // here look alike, and fail may free only the latter.
  const bool allocated = buffer == nullptr;
  auto fail = [&]() -> void* {
    if (allocated && buffer != nullptr) ZCOHeap::free(buffer, nullptr);
    return nullptr;
  };

  if (head.compression != ZCO_COMPRESSION_NONE) {
    // For 0x5000 decoded bytes, a limit of 0x2000 gives 0x2000 and a limit of 0 gives 0x5000. The
    // offset is not taken off, so an allocated buffer can be larger than what is delivered.
    const std::uint32_t wanted = limited(head.decoded, sizeLimit);
    if (allocated && (buffer = allocDirected(wanted, heap, direction)) == nullptr) return nullptr;
    if (head.compression == ZCO_COMPRESSION_YAY0) {
      // Yay0 is not streamed: the whole compressed file is loaded into a work buffer on the
      // caller's heap, which for a while needs room for both it and the decoded data.
      void* work = ZCOHeap::alloc(rounded, 32, heap);
      if (work == nullptr) return fail();
      if (offset != 0) OSPanic(kDvdRipperUnit, 312, ":::Not support SZP with offset read");
      const bool ok = readRetrying(file, work, size, 0, sMemoryRetry) &&
                      ZCODecompService::requestSync(work, size, buffer, wanted, 0);
      // Freed before the result is examined, so success and failure both give the work buffer
      // back.
      ZCOHeap::free(work, nullptr);
      if (!ok) return fail();
      if (outSize != nullptr) *outSize = wanted;
      return buffer;
    }
    if (decodeSZSStream(file, buffer, size, wanted, offset, 0) != 0) return fail();
    // With 0x5000 decoded bytes, offset 0x4800 and no limit, wanted is 0x5000 but only 0x800 bytes
    // remain to deliver.
    if (outSize != nullptr) *outSize = std::min<std::uint32_t>(head.decoded > offset ? head.decoded - offset : 0, wanted);
    return buffer;
  }

  // Compared with the rounded length, so an offset inside the padding is accepted and yields
  // zeros: a 70-byte file rounds to 96, and offset 80 delivers 16 zero bytes. An empty file rounds
  // to 0, so every offset ends here.
  if (offset >= rounded) {
    ZCOReportf("ZCODvdRipper: offset 0x%X lies past the end of %s (0x%X bytes)\n", offset, file->name(), size);
    return nullptr;
  }
  // For the 70-byte file at offset 64 count is 32, of which 6 bytes come from the disc and 26 are
  // zeros.
  const std::uint32_t count = limited(rounded - offset, sizeLimit);
  if (allocated && (buffer = allocDirected(count, heap, direction)) == nullptr) return nullptr;
  // Only the file's own bytes come from the disc; the rounding beyond its end reads as zeros.
  const std::uint32_t fromFile = offset < size ? std::min<std::uint32_t>(count, size - offset) : 0;
  if (fromFile != 0 && !readRetrying(file, buffer, fromFile, offset, sMemoryRetry)) return fail();
  std::memset(static_cast<std::uint8_t*>(buffer) + fromFile, 0, count - fromFile);
  if (outSize != nullptr) *outSize = count;
  return buffer;
}

namespace {

// The open callable is all that differs between reading by path and by entry. If it fails, neither
// out parameter is written, so callers must go by the returned pointer.
template <class TOpen>
void* readTemporary(TOpen open, void* buffer, std::int32_t expandSwitch, std::uint32_t sizeLimit, ZCOHeap* heap,
                    std::int32_t direction, std::uint32_t offset, std::int32_t* outCompression,
                    std::uint32_t* outSize) {
  ZCODvdFile file;
  if (!open(file)) return nullptr;
  void* result = ZCODvdRipper::readToMemory(&file, buffer, expandSwitch, sizeLimit, heap, direction, offset,
                                            outCompression, outSize);
  file.close();
  return result;
}

}  // namespace

void* ZCODvdRipper::readPathToMemory(const char* path, void* buffer, std::int32_t expandSwitch,
                                     std::uint32_t sizeLimit, ZCOHeap* heap, std::int32_t direction,
                                     std::uint32_t offset, std::int32_t* outCompression, std::uint32_t* outSize) {
  return readTemporary([path](ZCODvdFile& file) { return file.openPath(path); }, buffer, expandSwitch, sizeLimit,
                       heap, direction, offset, outCompression, outSize);
}

void* ZCODvdRipper::readEntryToMemory(std::int32_t entry, void* buffer, std::int32_t expandSwitch,
                                      std::uint32_t sizeLimit, ZCOHeap* heap, std::int32_t direction,
                                      std::uint32_t offset, std::int32_t* outCompression, std::uint32_t* outSize) {
  return readTemporary([entry](ZCODvdFile& file) { return file.openEntry(entry); }, buffer, expandSwitch, sizeLimit,
                       heap, direction, offset, outCompression, outSize);
}

// ---- ARAM ripper -------------------------------------------------------------------------------

ZCODvdToAramCommand::ZCODvdToAramCommand()
    : mLink(this), mFile(nullptr), mOwnsFile(false), mOffset(0), mSizeLimit(0), mAramAddress(0), mBlock(nullptr),
      mExpandSwitch(0), mCallback(nullptr), mStreamRequest(nullptr), mFailed(false) {}

ZSPPtrList& ZCODvdToAram::finishedList() { return sFinished; }
void ZCODvdToAram::setReadBufferSize(std::uint32_t size) { sAramReadBuffer = size; }
std::uint32_t ZCODvdToAram::readBufferSize() { return sAramReadBuffer; }
void ZCODvdToAram::setRetry(bool on) { sAramRetry = on; }

std::int32_t ZCODvdToAram::streamYaz0(ZCODvdFile* file, std::uint32_t aramAddress, std::uint32_t fileLength,
                                      std::uint32_t limit, std::uint32_t skip, std::uint32_t fileOffset) {
  // The stage stays null until streamDecode has allocated one; passing a sink at all is what
  // selects ARAM over memory as the destination.
  TAramSink sink{aramAddress, nullptr};
  return streamDecode("ZCODvdToAram", file, nullptr, &sink, fileLength, limit, skip, fileOffset, sAramReadBuffer, 32,
                      sAramRetry);
}

namespace {

// Ends a copy's claim on the file. Call it with mAramMutex held and only for the copy that made
// the claim, since clearing mAramBusy lets the next start in. The ARAM block itself is not freed,
// only forgotten by the file.
void releaseStream(ZCODvdFile* file) {
  if (file->mStream != nullptr) {
    file->mStream->~ZSPFileInputStream();
    ZCOHeap::free(file->mStream, nullptr);
    file->mStream = nullptr;
  }
  file->mAramBusy = nullptr;
  file->mAramBlock = nullptr;
}

}  // namespace

// Does not touch mBlock, mStreamRequest or the file's stream: sync has to run first, and whoever
// wants the ARAM block must take it from the command before this call.
void ZCODvdToAram::destroy(ZCODvdToAramCommand* command) {
  if (command == nullptr) return;
  // The link is a member of the command, so it has to leave the list before the memory goes.
  sFinished.remove(&command->mLink);
  if (command->mOwnsFile && command->mFile != nullptr) delete command->mFile;
  command->~ZCODvdToAramCommand();
  ZCOHeap::free(command, nullptr);
}

ZCODvdToAramCommand* ZCODvdToAram::start(ZCODvdFile* file, std::uint32_t aramAddress, std::int32_t expandSwitch,
                                         ZCODvdToAramCallback callback, std::uint32_t offset,
                                         std::uint32_t sizeLimit) {
  ZCOHeap* system = ZCOHeap::systemHeap();
  void* memory = ZCOHeap::alloc(sizeof(ZCODvdToAramCommand), -4, system);
  if (memory == nullptr) {
    ZCOReportf("ZCODvdToAram: no memory in the system heap for a copy of %s\n", file->name());
    return nullptr;
  }
  // Built in place on heap memory, which is why destroy calls the destructor itself and then frees
  // through ZCOHeap rather than using delete.
  auto* command = ::new (memory) ZCODvdToAramCommand;
  command->mFile = file;
  command->mOffset = offset;
  command->mSizeLimit = sizeLimit;
  command->mAramAddress = aramAddress;
  command->mExpandSwitch = expandSwitch;
  command->mCallback = callback;

  // Held until start returns, so the busy test and the claim cannot be split by another thread. A
  // Yaz0 copy decodes completely under this lock.
  OSLockMutex(&file->mAramMutex);
  // Tells whether the claim on the file is ours. Without it, a start refused because the file is
  // busy would tear down the stream of the copy that is still running.
  bool busyHere = false;
  auto fail = [&]() -> ZCODvdToAramCommand* {
    if (busyHere) releaseStream(file);
    // destroy leaves the block alone, so a failed start has to give it back here.
    if (command->mBlock != nullptr) delete command->mBlock;
    command->mBlock = nullptr;
    OSReleaseMutex(&file->mAramMutex);
    destroy(command);
    return nullptr;
  };
  if (file->mAramBusy != nullptr) {
    ZCOReportf("ZCODvdToAram: %s is being copied to ARAM already\n", file->name());
    return fail();
  }
  void* streamMemory = ZCOHeap::alloc(sizeof(ZSPFileInputStream), -4, system);
  if (streamMemory == nullptr) {
    ZCOReportf("ZCODvdToAram: no memory in the system heap for the stream of %s\n", file->name());
    return fail();
  }
  // Claimed only once the stream's memory is there, so running out of memory leaves the file free
  // for another try.
  file->mAramBusy = OSCurrentThread();
  file->mStream = ::new (streamMemory) ZSPFileInputStream(file);
  busyHere = true;

  // The stored bytes from the offset, at most the limit.
  const std::uint32_t size = file->fileSize();
  // For a 1000-byte file from offset 200 this is 800 bytes, or 512 with a limit of 512; an offset
  // past the end gives 0.
  const std::uint32_t stored = limited(size > offset ? size - offset : 0, sizeLimit);
  THead head;
  if (expandSwitch == kZCORipExpand && !readHead(file, sAramRetry, &head)) return fail();
  // Yay0 goes as stored, so its block holds the stored bytes.
  const bool decoding = head.compression == ZCO_COMPRESSION_YAZ0;
  // Here the offset counts decoded bytes: 0x1000 decoded from offset 0x400 leaves 0xC00, and a
  // limit of 0x200 cuts that to 0x200.
  const std::uint32_t decoded = limited(head.decoded > offset ? head.decoded - offset : 0, sizeLimit);
  const std::uint32_t length = decoding ? decoded : stored;

  // An address of 0 asks for a block. With an address given mBlock stays null, and the range is
  // the caller's to manage.
  if (command->mAramAddress == 0 && command->mBlock == nullptr) {
    ZCOAram* manager = ZCOAram::manager();
    command->mBlock = manager != nullptr ? manager->blockHeap()->alloc(length, false) : nullptr;
    if (command->mBlock == nullptr) {
      ZCOReportf("ZCODvdToAram: no ARAM block of 0x%X bytes for %s\n", length, file->name());
      return fail();
    }
    command->mAramAddress = command->mBlock->address();
    if (decoding) file->mAramBlock = command->mBlock;
  }

  // The two branches end differently: Yaz0 data is all in ARAM when streamYaz0 returns and no
  // request is left, while a stored copy has only been requested and is completed by sync.
  if (decoding) {
    if (streamYaz0(file, command->mAramAddress, size, length, offset, 0) != 0) return fail();
  } else {
    command->mStreamRequest = ZCOAramStream::writeToAram(file->mStream, command->mAramAddress, stored, offset);
    if (command->mStreamRequest == nullptr) return fail();
  }
  if (callback != nullptr) {
    // Runs with mAramMutex still held, and for a stored copy possibly before the data has arrived.
    // A command given to a callback is not put in the finished list.
    callback(command);
  } else {
    sFinished.append(&command->mLink);
  }
  OSReleaseMutex(&file->mAramMutex);
  return command;
}

// For a Yaz0 copy there is no request, so this only releases the file and returns true. A true
// result means the copy has ended, not that it succeeded; mFailed tells that.
bool ZCODvdToAram::sync(ZCODvdToAramCommand* command, bool nonBlocking) {
  ZCODvdFile* file = command->mFile;
  OSLockMutex(&file->mAramMutex);
  if (ZCOAramStreamCommand* request = command->mStreamRequest; request != nullptr) {
    // An empty queue means no completion has been posted yet, so the copy is left as it is and the
    // caller can ask again later.
    if (nonBlocking && request->mQueue.count == 0) {
      OSReleaseMutex(&file->mAramMutex);
      return false;
    }
    // Nothing copied, or a short or failed read on the way (the stream's error bit), fails the copy.
    const bool copied = ZCOAramStream::sync(request, false) != nullptr;
    // The error bit lives in the stream, so it has to be read before releaseStream destroys it
    // below.
    if (!copied || file->mStream->hasError()) {
      command->mFailed = true;
      ZCOReportf("ZCODvdToAram: copying %s to ARAM 0x%X failed\n", file->name(), command->mAramAddress);
    }
    // The request is freed here once its completion has been taken; clearing the pointer marks
    // that nothing is pending.
    ZCOHeap::free(request, nullptr);
    command->mStreamRequest = nullptr;
  }
  sFinished.remove(&command->mLink);
  releaseStream(file);
  OSReleaseMutex(&file->mAramMutex);
  return true;
}

namespace {

template <class TOpen>
ZCOAramRegion* loadTemporary(TOpen open, std::uint32_t aramAddress, std::int32_t expandSwitch, std::uint32_t offset,
                             std::uint32_t sizeLimit) {
  ZCODvdFile file;
  if (!open(file)) return nullptr;
  ZCODvdToAramCommand* command = ZCODvdToAram::start(&file, aramAddress, expandSwitch, nullptr, offset, sizeLimit);
  // start has already released the command and any block it had allocated, so there is nothing to
  // clean up.
  if (command == nullptr) return nullptr;
  // Must block: file is a local object, and the transfer reads from it until it is done.
  ZCODvdToAram::sync(command, false);
  // Block and result are taken out first because destroy frees the command that holds them.
  ZCOAramRegion* block = command->mBlock;
  const bool failed = command->mFailed;
  ZCODvdToAram::destroy(command);
  if (failed) {
    if (block != nullptr) delete block;
    return nullptr;
  }
  // With an address given there is no block to return, so the marker value keeps success apart
  // from the null of a failure.
  return aramAddress != 0 ? kZCOAramAddressGiven : block;
}

}  // namespace

ZCOAramRegion* ZCODvdToAram::load(const char* path, std::uint32_t aramAddress, std::int32_t expandSwitch,
                                  std::uint32_t offset, std::uint32_t sizeLimit) {
  return loadTemporary([path](ZCODvdFile& file) { return file.openPath(path); }, aramAddress, expandSwitch, offset,
                       sizeLimit);
}

ZCOAramRegion* ZCODvdToAram::loadEntry(std::int32_t entry, std::uint32_t aramAddress, std::int32_t expandSwitch,
                                       std::uint32_t offset, std::uint32_t sizeLimit) {
  return loadTemporary([entry](ZCODvdFile& file) { return file.openEntry(entry); }, aramAddress, expandSwitch,
                       offset, sizeLimit);
}

std::int32_t ZCODvdToAram::loadAsync(const char* path) {
  // The constructor opens the path and the destructor closes it again; no data is read, and the
  // result is 0 whether or not the path could be opened.
  delete new ZCODvdFile(path);
  return 0;
}
