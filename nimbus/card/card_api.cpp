// The CARD API: slot checks, the existence gate of raw images, start-up and paths, file calls
// passed to the slot's back end with a commit after each change, and the raw-image tools.
// Every entry runs in the host's malloc scope: the back ends build names and paths in host
// containers, and the game calls from its card thread, whose heap may be a stage's, which can
// neither free a block nor outlive the stage.
#include "nimbus/card/card_api.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <system_error>

#include "nimbus/card/card_kxi_folder.h"
#include "nimbus/card/card_raw_file.h"
#include "nimbus/config.h"
#include "nimbus/io.h"
#include "platform/malloc_scope.h"

namespace fs = std::filesystem;
using namespace nimbus::card;

namespace {

// Keeps one back end and one path per slot in a process-wide state and forwards the game's card
// calls to them. Back-end selection, detection and base paths must be settled before CARDInit,
// which builds both back ends, fills in paths still empty and opens the cards it finds. From then
// on, file calls pass through reach() or a helper built on it, and a successful change is
// committed before the entry returns. Async entries that do work finish it first and run the
// callback on the calling thread. The image tools at the end use a CardRawFile of their own and
// leave this state alone.
constexpr int32_t kKindNone = 0;
constexpr int32_t kKindFolder = 1;
constexpr int32_t kKindImage = 2;

// The layer's state, one per process. Callers serialise their card calls, so it takes no lock.
struct Layer {
  // Set by CARDInit and cleared only by reset_card_api(). While it is set, the selector and the
  // paths are no longer open to change.
  bool started = false;
  // 1 selects save folders and 0 raw images. This is not the kKind numbering, where a folder is 1
  // and an image 2; kind_in_use() translates between them.
  int32_t selector = 1;
  // Null until CARDInit, which reach() reports as no card.
  std::array<std::unique_ptr<ICard>, 2> backends;
  // An empty path means none has been chosen, and CARDInit then puts the default there.
  std::array<fs::path, 2> paths;
  std::string gameCode;  // names the region for CARDDetectNautilo and CARDSetBasePath
  bool modeFlag = false;
};
Layer g_layer;

// The cast lets one comparison refuse both ends: -1 becomes 4294967295, which is above 1 just as 2
// is.
bool bad_slot(int32_t slot) { return static_cast<uint32_t>(slot) > 1; }
int32_t kind_in_use() { return g_layer.selector == 1 ? kKindFolder : kKindImage; }
// Gives the log lines something printable when the game passes a null name.
const char* text(const char* s) { return s != nullptr ? s : "(null)"; }

fs::path base_folder() {
  if (!nimbus::config_path().empty()) {
    return nimbus::io::path_from_utf8(nimbus::config_path());
  }
  // The error_code overload yields an empty path on failure instead of throwing, and
  // default_card_path() turns an empty base into an empty result.
  std::error_code ec;
  return fs::current_path(ec);
}

std::unique_ptr<ICard> make_backend() {
  if (g_layer.selector == 0) {
    return std::make_unique<CardRawFile>();
  }
  return std::make_unique<CardKxiFolder>();
}

// The slot's back end after the slot check, the start check and, when `gate` is set and raw images
// are in use, the check that the image still exists.
int32_t reach(int32_t slot, bool gate, ICard*& card) {
  // The range check has to precede the array access below.
  if (bad_slot(slot)) {
    return kResultFatal;
  }
  // Assigned before the later checks, so a failing result can still leave a non-null pointer here.
  // Callers must go by the result, not the pointer.
  card = g_layer.backends[slot].get();
  if (card == nullptr) {
    return kResultNoCard;
  }
  // Only raw images are tested here; a folder card goes on to its back end even when its folder is
  // gone.
  if (gate && g_layer.selector != 1) {
    std::error_code ec;
    const fs::path path = card->path();
    const bool exists = fs::exists(path, ec);
    // A file that is merely missing leaves ec clear. An error therefore means the lookup itself
    // failed, which is answered as an I/O error and not as an absent card.
    if (ec) {
      log(kLog, nimbus::LogLevel::Warning, "Failed to inspect KX Card path '{}': {}", nimbus::io::path_to_utf8(path),
          ec.message());
      return kResultIoError;
    }
    if (!exists) {
      return kResultNoCard;
    }
  }
  return kResultReady;
}

// Hands the result back so that a caller can notify and return in one expression. A null callback
// is accepted.
int32_t call_back(CARDCallback callback, int32_t slot, int32_t result) {
  if (callback != nullptr) {
    callback(slot, result);
  }
  return result;
}

int32_t stub(int32_t slot, const char* name) {
  const platform::MallocScope host_memory;
  if (bad_slot(slot)) {
    return kResultFatal;
  }
  log(kLog, nimbus::LogLevel::Debug, "{} is stubbed.", name);
  return kResultReady;
}

// The slot is stored with the file number, so later calls need only the handle; reach_handle()
// reads all three fields back.
void fill_handle(CARDFileHandle* handle, int32_t slot, const FileHandle& fh) {
  handle->slot = slot;
  handle->fileNumber = fh.index;
  handle->offset = fh.position;
}

// The back end of a handle's slot and the back end's view of the handle.
int32_t reach_handle(const CARDFileHandle* handle, ICard*& card, FileHandle& fh) {
  if (handle == nullptr) {
    return kResultFatal;
  }
  // The back end works on this copy. Any position it moves stays in fh, and the game's handle
  // keeps the offset it had.
  fh = {handle->fileNumber, handle->offset};
  return reach(handle->slot, true, card);
}

// reach() for a call that answers through the caller's pointers: refused when one is missing.
int32_t reach_answering(int32_t slot, bool pointersGiven, ICard*& card) {
  // The slot and the card are judged before the pointers, so a null pointer on an empty slot gives
  // kResultNoCard, not kResultFatal.
  if (const int32_t r = reach(slot, true, card); r != kResultReady) {
    return r;
  }
  return pointersGiven ? kResultReady : kResultFatal;
}

// The asynchronous form of a call: runs `call` on a valid slot and hands its result to `callback`
// as well.
template <class Call>
int32_t run_async(int32_t slot, CARDCallback callback, Call&& call) {
  // A bad slot is answered by the return value alone. Failures found inside the call itself reach
  // both the callback and the caller.
  if (bad_slot(slot)) {
    return kResultFatal;
  }
  return call_back(callback, slot, call());
}

// Unlike run_async(), a slot that reach() turns down is not reported to the callback, only
// returned.
int32_t check_async(int32_t slot, bool gate, CARDCallback callback) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach(slot, gate, card); r != kResultReady) {
    return r;
  }
  call_back(callback, slot, card->verify());
  // Verified again after the callback has run, so the returned code reflects anything the callback
  // did to the card.
  return card->verify();
}

// Opens or makes a file through `open` (which logs its own failure) and fills the caller's handle.
template <class Open>
int32_t open_into(int32_t slot, CARDFileHandle* handle, ICard*& card, Open&& open) {
  if (const int32_t r = reach_answering(slot, handle != nullptr, card); r != kResultReady) {
    return r;
  }
  // The index starts at -1, the value that marks no file.
  FileHandle fh{-1, 0};
  if (const int32_t r = open(*card, fh); r != kResultReady) {
    return r;
  }
  // Reached only on success; after a failure the caller's handle is as it was.
  fill_handle(handle, slot, fh);
  return kResultReady;
}

fs::path nautilo_path(int32_t slot) {
  const char* region = region_for_game_code(g_layer.gameCode.c_str());
  const std::string found = find_nautilo_card_path(slot, region != nullptr ? region : "", g_layer.selector == 1);
  return fs::path(found);
}

// A raw image opened for the image tools with the identity set; null unless it verifies.
bool open_image(CardRawFile& card, const char* imagePath, const char* gameCode, const char* makerCode) {
  // The identity is set before the image is opened. The strlen below needs a non-null path, which
  // the callers check first.
  card.set_identity(gameCode, makerCode);
  const fs::path path = nimbus::io::path_from_utf8(imagePath, std::strlen(imagePath));
  return card.open(path) && card.verify() == kResultReady;
}

bool codes_fit(const char* gameCode, const char* makerCode) {
  return bounded_length(gameCode, 4) == 4 && bounded_length(makerCode, 2) == 2;
}

}  // namespace

namespace nimbus::card {

// The fourth character decides: "ABCJ" gives JAP, "ABCP" gives EUR, and "ABCE" or any other ending
// gives USA. Null means the code was missing or not four characters, and callers must handle it.
const char* region_for_game_code(const char* gameCode) {
  if (gameCode == nullptr || bounded_length(gameCode, 4) != 4) {
    return nullptr;
  }
  switch (gameCode[3]) {
    case 'J': return "JAP";
    case 'P': return "EUR";
    default: return "USA";
  }
}

// With base "saves", a code ending in P and slot 0, a folder card is "saves/EUR/Card A" and an
// image "saves/MemoryCardA.EUR.raw". Any slot but 0 counts as B and any kind but the folder as an
// image, so callers check both beforehand.
fs::path default_card_path(const fs::path& base, const char* gameCode, int32_t kind, int32_t slot) {
  const char* region = region_for_game_code(gameCode);
  if (base.empty() || region == nullptr) {
    return {};
  }
  if (kind == kKindFolder) {
    return base / region / (slot == 0 ? "Card A" : "Card B");
  }
  return base / fmt::format("MemoryCard{}.{}.raw", slot == 0 ? "A" : "B", region);
}

void reset_card_api() {
  g_layer.backends[0].reset();
  g_layer.backends[1].reset();
  // Back to the defaults: save folders selected, no paths, mode flag off and not started, so the
  // next CARDInit runs in full.
  g_layer = Layer{};
}

}  // namespace nimbus::card

void CARDSelectBackend(int32_t kind) {
  const platform::MallocScope host_memory;
  // The back ends already built are of the old kind. Changing the selector now would make
  // kind_in_use() and the gate in reach() disagree with them.
  if (g_layer.started) {
    log(kLog, nimbus::LogLevel::Warning, "CARDSelectBackend({}) called after CARDInit(): keeping back end {}", kind,
        g_layer.selector);
    return;
  }
  // The argument uses the selector's numbering, so kKindImage (2) is refused here.
  if (kind != 0 && kind != 1) {
    log(kLog, nimbus::LogLevel::Error,
        "Card back end {} refused: 0 selects raw card images, 1 KXI save folders; keeping {}", kind, g_layer.selector);
    return;
  }
  g_layer.selector = kind;
}

void CARDDetectNautilo(int32_t slot) {
  const platform::MallocScope host_memory;
  if (g_layer.started) {
    nimbus::log_fatal(kLog, "CARDDetectNautilo() called after CARDInit()!");
  }
  // A valid slot is handled alone; any other number, such as -1, means both slots.
  if (!bad_slot(slot)) {
    g_layer.paths[slot] = nautilo_path(slot);
    if (g_layer.paths[slot].empty()) {
      log(kLog, nimbus::LogLevel::Error, "Failed to detect Nautilo Card!");
    } else {
      log(kLog, nimbus::LogLevel::Info, "Detected Nautilo Card at: {}", nimbus::io::path_to_utf8(g_layer.paths[slot]));
    }
    return;
  }
  g_layer.paths[0] = nautilo_path(0);
  g_layer.paths[1] = nautilo_path(1);
  // An error is logged only when neither slot has a path. With just one found, the line below
  // shows an empty path for the other.
  if (g_layer.paths[0].empty() && g_layer.paths[1].empty()) {
    log(kLog, nimbus::LogLevel::Error, "Failed to detect Nautilo Card!");
  } else {
    log(kLog, nimbus::LogLevel::Info, "Detected Nautilo Card at: {} and {}",
        nimbus::io::path_to_utf8(g_layer.paths[0]), nimbus::io::path_to_utf8(g_layer.paths[1]));
  }
}

void CARDSetBasePath(const char* folder, int32_t slot) {
  const platform::MallocScope host_memory;
  if (g_layer.started) {
    nimbus::log_fatal(kLog, "CARDSetBasePath() called after CARDInit()!");
  }
  // A null folder gives an empty base and so empty paths, which CARDInit later replaces with its
  // defaults.
  fs::path base = folder != nullptr ? nimbus::io::path_from_utf8(folder, std::strlen(folder)) : fs::path();
  // A path ending in a separator has no file name and is taken as a folder without looking at the
  // disk.
  if (base.has_filename()) {
    std::error_code ec;
    const fs::file_status st = fs::status(base, ec);
    // A missing path can set ec as well, so the type is tested too. A missing name then falls to
    // the next branch and loses its last part: "saves/a.raw" becomes "saves". On a real lookup
    // error the path is kept whole.
    if (ec && st.type() != fs::file_type::not_found) {
      log(kLog, nimbus::LogLevel::Warning, "Failed to inspect KX Card path '{}': {}", nimbus::io::path_to_utf8(base),
          ec.message());
    } else if (!fs::is_directory(st)) {
      base = base.parent_path();
      log(kLog, nimbus::LogLevel::Warning, "Path supplied a filename, discarding. New Path: {}",
          nimbus::io::path_to_utf8(base));
    }
  }
  const char* game = g_layer.gameCode.c_str();
  // As in CARDDetectNautilo, a number outside 0 and 1 sets both slots.
  if (!bad_slot(slot)) {
    g_layer.paths[slot] = default_card_path(base, game, kind_in_use(), slot);
    return;
  }
  g_layer.paths[0] = default_card_path(base, game, kind_in_use(), 0);
  g_layer.paths[1] = default_card_path(base, game, kind_in_use(), 1);
}

void CARDInit(const char* gameCode, const char* makerCode) {
  const platform::MallocScope host_memory;
  // A second call changes nothing, even with different codes; CARDSetCardIdentity is the way to
  // change them later.
  if (g_layer.started) {
    return;
  }
  g_layer.started = true;
  log(kLog, nimbus::LogLevel::Info, "CARD API Initialized BUILT <{} {}>", __DATE__, __TIME__);
  for (int32_t slot = 0; slot < 2; ++slot) {
    g_layer.backends[slot] = make_backend();
    // The identity goes in before any card is opened below.
    g_layer.backends[slot]->set_identity(gameCode, makerCode);
  }
  const fs::path base = base_folder();
  bool loaded = false;
  for (int32_t slot = 0; slot < 2; ++slot) {
    fs::path& path = g_layer.paths[slot];
    // A path chosen before start-up is kept; only an empty one gets the default.
    if (path.empty()) {
      path = default_card_path(base, gameCode, kind_in_use(), slot);
    }
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec && st.type() != fs::file_type::not_found) {
      log(kLog, nimbus::LogLevel::Warning, "Failed to inspect KX Card path '{}': {}", nimbus::io::path_to_utf8(path),
          ec.message());
      // The slot keeps its back end but nothing is opened in it. The other slot is still tried.
      continue;
    }
    if (!fs::exists(st)) {
      continue;
    }
    if (g_layer.backends[slot]->open(path)) {
      log(kLog, nimbus::LogLevel::Info, "Loaded KX Card Image: {}", nimbus::io::path_to_utf8(path));
      // One loaded card in either slot is enough to stop a new one being made below.
      loaded = true;
    } else if (fs::exists(path, ec)) {
      // Warns only if the card is still there; one that vanished after the first check counts as
      // missing.
      log(kLog, nimbus::LogLevel::Warning, "Failed to load KX Card Image: {}", nimbus::io::path_to_utf8(path));
    }
  }
  std::error_code ec;
  const fs::file_status first = fs::status(g_layer.paths[0], ec);
  // A new card is made only when neither slot loaded and nothing exists at slot 0's path. A card
  // that exists but failed to load is therefore not formatted over, which would destroy the
  // player's saves.
  if (!loaded && first.type() == fs::file_type::not_found) {
    ICard& card = *g_layer.backends[0];
    // format() takes no path, so this call is what tells the back end where the card belongs. Its
    // result is ignored because nothing is there to open yet.
    card.open(g_layer.paths[0]);
    card.format(0, kDefaultMegabits, 0);
    // Closed and opened again so that the new card is loaded the same way as one found on disk.
    card.close();
    card.open(g_layer.paths[0]);
  }
}

void CARDSetCardIdentity(int32_t slot, const char* gameCode, const char* makerCode) {
  const platform::MallocScope host_memory;
  // Before CARDInit there is no back end to hold the codes, and the call does nothing.
  if (!bad_slot(slot) && g_layer.backends[slot]) {
    g_layer.backends[slot]->set_game_code(gameCode);
    g_layer.backends[slot]->set_maker_code(makerCode);
  }
}

// Answers 1 or 0, but a bad slot gives -128. A caller that only tests for non-zero would take that
// for a card.
int32_t CARDIsCardPresent(int32_t slot) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  // The gate is left off because probe() is given the path and reports a missing card itself.
  if (const int32_t r = reach(slot, false, card); r != kResultReady) {
    return r == kResultFatal ? r : 0;
  }
  CardProbeResult probe;
  card->probe(g_layer.paths[slot], probe);
  // Any other probe result counts as present, so a broken card (-6) still answers 1.
  return probe.result != kResultNoCard ? 1 : 0;
}

int32_t CARDProbeSlot(int32_t slot, int32_t* sizeMegabits, int32_t* sectorSize) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach(slot, false, card); r != kResultReady) {
    return r;
  }
  // Starts out as no card with zero sizes, which is what the caller gets for anything probe()
  // leaves unset.
  CardProbeResult probe;
  card->probe(g_layer.paths[slot], probe);
  // Each output is optional. Both are written even when the probe result is a failure, but not
  // when reach() has refused the slot.
  if (sizeMegabits != nullptr) {
    *sizeMegabits = probe.sizeMegabits;
  }
  if (sectorSize != nullptr) {
    *sectorSize = probe.sectorSize;
  }
  return probe.result;
}

// CARDInit has already opened the cards, so mounting checks the slot number and nothing more. The
// callback is not called.
int32_t CARDMountSlot(int32_t slot, void*, CARDCallback) { return bad_slot(slot) ? kResultFatal : kResultReady; }

int32_t CARDMountSlotAsync(int32_t slot, void*, CARDCallback, CARDCallback attach) {
  const platform::MallocScope host_memory;
  if (bad_slot(slot)) {
    return kResultFatal;
  }
  // The card's condition reaches the game only through attach: the return value is kResultReady
  // even when verify() fails.
  if (g_layer.backends[slot] && attach != nullptr) {
    attach(slot, g_layer.backends[slot]->verify());
  }
  return kResultReady;
}

int32_t CARDVerifySlot(int32_t slot) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach(slot, true, card); r != kResultReady) {
    return r;
  }
  return card->verify();
}

int32_t CARDCheckSlot(int32_t slot) { return CARDVerifySlot(slot); }
int32_t CARDCheckSlotEx(int32_t slot, int32_t*) { return CARDVerifySlot(slot); }

int32_t CARDCheckSlotAsync(int32_t slot, CARDCallback callback) { return check_async(slot, true, callback); }

int32_t CARDCheckSlotExAsync(int32_t slot, int32_t*, CARDCallback callback) {
  const platform::MallocScope host_memory;
  // Passes no gate, so a raw image that has gone missing still reaches verify() and the callback,
  // where CARDCheckSlotAsync would return early.
  return check_async(slot, false, callback);
}

int32_t CARDSlotResultCode(int32_t slot) { return bad_slot(slot) ? kResultFatal : kResultNoCard; }
int32_t CARDSlotIdleResult(int32_t slot) { return bad_slot(slot) ? kResultFatal : kResultNoCard; }
int32_t CARDNoCardResult() { return kResultNoCard; }

int32_t CARDFormatSlot(int32_t slot) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach(slot, true, card); r != kResultReady) {
    return r;
  }
  // The card gets the default size whatever size it had before. For raw images the gate above
  // requires an existing file, so this does not create the first one.
  return card->format(static_cast<uint16_t>(slot), kDefaultMegabits, 0);
}

int32_t CARDFormatSlotAsync(int32_t slot, CARDCallback callback) {
  const platform::MallocScope host_memory;
  // Capturing by reference works because run_async() calls the lambda before it returns. The other
  // wrappers rely on the same thing.
  return run_async(slot, callback, [&] { return CARDFormatSlot(slot); });
}

int32_t CARDQueryFreeSpace(int32_t slot, int32_t* freeBytes, int32_t* freeEntries) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  const bool pointersGiven = freeBytes != nullptr && freeEntries != nullptr;
  if (const int32_t r = reach_answering(slot, pointersGiven, card); r != kResultReady) {
    return r;
  }
  card->free_space(*freeBytes, *freeEntries);
  // The two counts are written first, so the caller has them even when this check reports a fault
  // with the card.
  return card->verify();
}

int32_t CARDQuerySectorSize(int32_t slot, int32_t* size) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  // The size stored below is the fixed block size, not something asked of the back end, yet a card
  // must still be present.
  if (const int32_t r = reach_answering(slot, size != nullptr, card); r != kResultReady) {
    return r;
  }
  *size = static_cast<int32_t>(kBlockSize);
  return kResultReady;
}

int32_t CARDQueryEncoding(int32_t slot, uint16_t* encoding) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach_answering(slot, encoding != nullptr, card); r != kResultReady) {
    return r;
  }
  card->encoding(*encoding);
  return kResultReady;
}

int32_t CARDQuerySerialNumber(int32_t slot, uint64_t* serial) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach_answering(slot, serial != nullptr, card); r != kResultReady) {
    return r;
  }
  card->serial(*serial);
  return kResultReady;
}

int32_t CARDSetModeFlag(int32_t enable) {
  const platform::MallocScope host_memory;
  const bool previous = g_layer.modeFlag;
  g_layer.modeFlag = enable != 0;
  // The old setting is returned so that a caller can put it back afterwards.
  return previous ? 1 : 0;
}

int32_t CARDGetModeFlag() { return g_layer.modeFlag ? 1 : 0; }

int32_t CARDMakeFile(int32_t slot, const char* name, uint32_t size, CARDFileHandle* handle) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  const int32_t r = open_into(slot, handle, card, [&](ICard& target, FileHandle& fh) {
    const int32_t made = target.create_file(name, size, fh);
    if (made != kResultReady) {
      log(kLog, nimbus::LogLevel::Error, "Failed to create file: {}", text(name));
    }
    return made;
  });
  // The handle is already filled at this point, so a failed commit returns an error along with a
  // filled handle.
  return r != kResultReady ? r : card->commit();
}

int32_t CARDOpenFileAt(int32_t slot, int32_t fileNumber, CARDFileHandle* handle) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  return open_into(slot, handle, card, [&](ICard& target, FileHandle& fh) {
    const int32_t opened = target.open_by_index(fileNumber, fh);
    if (opened != kResultReady) {
      log(kLog, nimbus::LogLevel::Error, "Failed to open file at idx: {}", fileNumber);
    }
    return opened;
  });
}

int32_t CARDOpenFileByName(int32_t slot, const char* name, CARDFileHandle* handle) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  return open_into(slot, handle, card, [&](ICard& target, FileHandle& fh) {
    const int32_t opened = target.open_by_name(name, fh);
    // A game looks for its save by name before it has made one: a missing file is an answer.
    if (opened == kResultNoFile) {
      log(kLog, nimbus::LogLevel::Debug, "No file {} on the card", text(name));
    } else if (opened != kResultReady) {
      log(kLog, nimbus::LogLevel::Error, "Failed to open file: {}", text(name));
    }
    return opened;
  });
}

int32_t CARDCloseFileHandle(CARDFileHandle* handle) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  FileHandle fh;
  if (const int32_t r = reach_handle(handle, card, fh); r != kResultReady) {
    return r;
  }
  // Only the local copy is passed, so the game's handle keeps its slot and file number after
  // closing.
  if (const int32_t r = card->close_file(fh); r != kResultReady) {
    log(kLog, nimbus::LogLevel::Error, "Failed to close file at idx: {}", handle->fileNumber);
    return r;
  }
  return kResultReady;
}

int32_t CARDReadFileData(CARDFileHandle* handle, void* buffer, int32_t length, int32_t offset) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  FileHandle fh;
  if (const int32_t r = reach_handle(handle, card, fh); r != kResultReady) {
    return r;
  }
  // Mode 0 sets an absolute position. The offset kept in the handle plays no part: reading at 512
  // starts at byte 512 of the file data, whatever was read before.
  card->seek(fh, offset, 0);
  if (const int32_t r = card->read(fh, buffer, length); r != kResultReady) {
    log(kLog, nimbus::LogLevel::Error, "Failed to read {} bytes from card", length);
    return r;
  }
  return kResultReady;
}

int32_t CARDWriteFileData(CARDFileHandle* handle, const void* data, int32_t length, int32_t offset) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  FileHandle fh;
  if (const int32_t r = reach_handle(handle, card, fh); r != kResultReady) {
    return r;
  }
  // Absolute as in CARDReadFileData, so successive writes must each pass their own offset.
  card->seek(fh, offset, 0);
  if (const int32_t r = card->write(fh, data, length); r != kResultReady) {
    log(kLog, nimbus::LogLevel::Error, "Failed to write {} bytes to card", length);
    return r;
  }
  // Each successful write is committed on its own: a save sent in four pieces commits four times.
  // A failed write has returned above without a commit.
  return card->commit();
}

int32_t CARDRemoveFileAt(int32_t slot, int32_t fileNumber) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach(slot, true, card); r != kResultReady) {
    return r;
  }
  if (const int32_t r = card->delete_by_index(fileNumber); r != kResultReady) {
    log(kLog, nimbus::LogLevel::Error, "Failed to delete file at idx: {}", fileNumber);
    return r;
  }
  // The deletion is only on the card for good once this succeeds, so its result is the one the
  // game gets.
  return card->commit();
}

int32_t CARDRemoveFile(int32_t slot, const char* name) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach(slot, true, card); r != kResultReady) {
    return r;
  }
  if (const int32_t r = card->delete_by_name(name); r != kResultReady) {
    log(kLog, nimbus::LogLevel::Error, "Failed to delete file: {}", text(name));
    return r;
  }
  return card->commit();
}

int32_t CARDRenameFile(int32_t slot, const char* oldName, const char* newName) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach(slot, true, card); r != kResultReady) {
    return r;
  }
  // A refused rename is returned without a log line and without a commit.
  if (const int32_t r = card->rename_file(oldName, newName); r != kResultReady) {
    return r;
  }
  return card->commit();
}

int32_t CARDQueryFileStatus(int32_t slot, int32_t fileNumber, CARDStatRecord* status) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach_answering(slot, status != nullptr, card); r != kResultReady) {
    return r;
  }
  // Filled locally first, so a failure part-way leaves the caller's record untouched.
  CARDStatRecord record{};
  if (const int32_t r = card->get_status(fileNumber, record); r != kResultReady) {
    log(kLog, nimbus::LogLevel::Error, "Failed to get status of file at idx: {}", fileNumber);
    return r;
  }
  *status = record;
  return kResultReady;
}

int32_t CARDUpdateFileStatus(int32_t slot, int32_t fileNumber, const CARDStatRecord* status) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach_answering(slot, status != nullptr, card); r != kResultReady) {
    return r;
  }
  const CARDStatRecord record = *status;
  if (const int32_t r = card->set_status(fileNumber, record); r != kResultReady) {
    log(kLog, nimbus::LogLevel::Error, "Failed to set status of file at idx: {}", fileNumber);
    return r;
  }
  // A status change is committed like a data write.
  return card->commit();
}

int32_t CARDMakeFileAsync(int32_t slot, const char* name, uint32_t size, CARDFileHandle* handle,
                          CARDCallback callback) {
  const platform::MallocScope host_memory;
  // A null handle is refused inside CARDMakeFile, so with a valid slot the callback hears of it
  // too.
  return run_async(slot, callback, [&] { return CARDMakeFile(slot, name, size, handle); });
}

int32_t CARDRemoveFileAtAsync(int32_t slot, int32_t fileNumber, CARDCallback callback) {
  const platform::MallocScope host_memory;
  return run_async(slot, callback, [&] { return CARDRemoveFileAt(slot, fileNumber); });
}

int32_t CARDRemoveFileAsync(int32_t slot, const char* name, CARDCallback callback) {
  const platform::MallocScope host_memory;
  return run_async(slot, callback, [&] { return CARDRemoveFile(slot, name); });
}

int32_t CARDRenameFileAsync(int32_t slot, const char* oldName, const char* newName, CARDCallback callback) {
  const platform::MallocScope host_memory;
  return run_async(slot, callback, [&] { return CARDRenameFile(slot, oldName, newName); });
}

int32_t CARDUpdateFileStatusAsync(int32_t slot, int32_t fileNumber, const CARDStatRecord* status,
                                  CARDCallback callback) {
  const platform::MallocScope host_memory;
  return run_async(slot, callback, [&] { return CARDUpdateFileStatus(slot, fileNumber, status); });
}

int32_t CARDReadFileDataAsync(CARDFileHandle* handle, void* buffer, int32_t length, int32_t offset,
                              CARDCallback callback) {
  const platform::MallocScope host_memory;
  const int32_t result = CARDReadFileData(handle, buffer, length, offset);
  // The callback's slot comes from the handle, so a null handle can only be answered by the return
  // value. A handle with a bad slot does reach the callback, unlike in run_async().
  return handle != nullptr ? call_back(callback, handle->slot, result) : result;
}

int32_t CARDWriteFileDataAsync(CARDFileHandle* handle, const void* data, int32_t length, int32_t offset,
                               CARDCallback callback) {
  const platform::MallocScope host_memory;
  const int32_t result = CARDWriteFileData(handle, data, length, offset);
  // Same rule as for reading; the commit inside CARDWriteFileData is finished by the time the
  // callback runs.
  return handle != nullptr ? call_back(callback, handle->slot, result) : result;
}

int32_t CARDGetMemSize(int32_t slot, uint16_t*) { return stub(slot, "CARDGetMemSize"); }
int32_t CARDGetAttributes(int32_t slot, int32_t, uint8_t*) { return stub(slot, "CARDGetAttributes"); }
int32_t CARDSetAttributes(int32_t slot, int32_t, uint8_t) { return stub(slot, "CARDSetAttributes"); }
int32_t CARDSetAttributesAsync(int32_t slot, int32_t, uint8_t, CARDCallback) {
  const platform::MallocScope host_memory;
  return stub(slot, "CARDSetAttributesAsync");
}
int32_t __CARDGetStatusEx(int32_t slot, int32_t, void*) { return stub(slot, "__CARDGetStatusEx"); }
int32_t __CARDSetStatusEx(int32_t slot, int32_t, void*) { return stub(slot, "__CARDSetStatusEx"); }

int32_t CARDGetXferredBytes(int32_t slot) {
  const platform::MallocScope host_memory;
  ICard* card = nullptr;
  if (const int32_t r = reach(slot, true, card); r != kResultReady) {
    return r;
  }
  return stub(slot, "CARDGetXferredBytes");
}

int32_t CARDGetSlotKind(int32_t slot) {
  const platform::MallocScope host_memory;
  // A kind is reported once a path is set after start-up; it does not mean that a card exists
  // there.
  if (!g_layer.started || bad_slot(slot) || g_layer.paths[slot].empty()) {
    return kKindNone;
  }
  return kind_in_use();
}

uint64_t CARDGetCardPath(const char* gameCode, int32_t kind, int32_t slot, char* buffer, uint64_t bufferSize) {
  const platform::MallocScope host_memory;
  // Emptied first, so that every later failure, including a buffer that is too small, leaves an
  // empty string.
  if (buffer != nullptr && bufferSize != 0) {
    buffer[0] = 0;
  }
  // default_card_path() would take any unknown kind for an image, so it is refused here.
  if (bad_slot(slot) || (kind != kKindFolder && kind != kKindImage)) {
    return 0;
  }
  // The slot's real path is given only for the kind in use. Before CARDInit the slot's kind is 0,
  // which matches neither accepted kind, so the default path is the answer.
  const fs::path path =
      kind == CARDGetSlotKind(slot) ? g_layer.paths[slot] : default_card_path(base_folder(), gameCode, kind, slot);
  if (path.empty()) {
    return 0;
  }
  const std::string utf8 = nimbus::io::path_to_utf8(path);
  // Counts the terminator. A 20-byte path returns 21; a 20-byte buffer stays empty and nothing is
  // cut short, so the caller can retry with 21 bytes.
  const uint64_t needed = utf8.size() + 1;
  if (buffer != nullptr && bufferSize >= needed) {
    std::memcpy(buffer, utf8.c_str(), needed);
  }
  return needed;
}

bool CARDReloadSlot(int32_t slot) {
  const platform::MallocScope host_memory;
  if (!g_layer.started || bad_slot(slot) || !g_layer.backends[slot] || g_layer.paths[slot].empty()) {
    return false;
  }
  g_layer.backends[slot]->close();
  // If this fails the slot stays closed, as the earlier card is not brought back.
  return g_layer.backends[slot]->open(g_layer.paths[slot]);
}

bool CARDListImageFiles(const char* imagePath, const char* gameCode, const char* makerCode, CARDListCallback callback,
                        void* user) {
  const platform::MallocScope host_memory;
  if (imagePath == nullptr || callback == nullptr || !codes_fit(gameCode, makerCode)) {
    return false;
  }
  CardRawFile card;
  if (!open_image(card, imagePath, gameCode, makerCode)) {
    return false;
  }
  // The walk ends at the index -1, which an image without files gives at once.
  for (FileHandle fh = card.first_file(); fh.index != -1; fh = card.next_file(fh)) {
    // One byte more than the name field, so a name that fills the field still ends in a zero. An
    // entry whose name cannot be read is passed on as an empty string.
    char name[kNameLength + 1] = {};
    if (const auto field = card.file_name(fh)) {
      std::memcpy(name, field->data(), kNameLength);
    }
    // The name lives in this loop's buffer, so a callback that wants to keep it must copy it.
    callback(name, user);
  }
  return true;
}

uint64_t CARDExportImageFile(const char* imagePath, const char* gameCode, const char* makerCode, const char* fileName,
                             uint8_t* buffer, uint64_t bufferSize) {
  const platform::MallocScope host_memory;
  // Returns 0 for missing arguments and for an image that does not open or verify, the same as for
  // nothing exported.
  if (imagePath == nullptr || gameCode == nullptr || makerCode == nullptr || fileName == nullptr) {
    return 0;
  }
  CardRawFile card;
  if (!open_image(card, imagePath, gameCode, makerCode)) {
    return 0;
  }
  return card.export_kxi(fileName, buffer, bufferSize);
}

bool CARDImportImageFile(const char* imagePath, const uint8_t* kxi, uint64_t kxiSize, bool overwrite) {
  const platform::MallocScope host_memory;
  if (imagePath == nullptr) {
    return false;
  }
  const fs::path path = nimbus::io::path_from_utf8(imagePath, std::strlen(imagePath));
  CardRawFile card;
  if (!card.open(path)) {
    std::error_code ec;
    // Looks at the link itself, not its target. A link pointing nowhere therefore counts as
    // existing and is refused, where fs::status would call it missing and let a card be formatted
    // there.
    const fs::file_status st = fs::symlink_status(path, ec);
    if (st.type() != fs::file_type::not_found) {
      return false;
    }
    // Only a path with nothing at it gets here, so an existing file that failed to open is not
    // replaced. The path comes from the open() call above.
    if (card.format(0, kDefaultMegabits, 0) != kResultReady) {
      return false;
    }
    // Reopened so that the import works on the image as it was written to disk.
    card.close();
    if (!card.open(path)) {
      return false;
    }
  }
  // The new file is imported only into an image that verifies, a freshly made one included.
  return card.verify() == kResultReady && card.import_kxi(kxi, kxiSize, overwrite);
}

bool CARDDeleteImageFile(const char* imagePath, const char* gameCode, const char* makerCode, const char* fileName) {
  const platform::MallocScope host_memory;
  if (imagePath == nullptr || gameCode == nullptr || makerCode == nullptr || fileName == nullptr) {
    return false;
  }
  CardRawFile card;
  if (!open_image(card, imagePath, gameCode, makerCode)) {
    return false;
  }
  // The commit runs only after a successful delete, and true means that both went through.
  return card.delete_by_name(fileName) == kResultReady && card.commit() == kResultReady;
}
