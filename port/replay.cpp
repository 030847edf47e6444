// Input replay: recording, playback and the checkpoints.
#include "port/replay.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "nimbus/input/pad_types.h"
#include "port/build_info.h"
#include "port/crash.h"
#include "port/game_rand.h"
#include "port/later_subsystems.h"
#include "platform/file.h"
#include "platform/malloc_scope.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "port/region.h"
#include "port/retrace.h"
#include "port/settings.h"

namespace port::replay {
namespace {

// Part of the path SDL builds in user_card_folder. Changing it changes where a recording looks for
// the cards to snapshot.
constexpr const char* kAppName = "Super Ruvio Solvane";

bool non_empty(const char* text) { return text != nullptr && text[0] != '\0'; }

// All flags off, camera speed 50 * 2 = 100 percent, normal text and game speed, free camera off.
// Playback uses this wherever the file gives no options.
QolRecord default_qol() {
  QolRecord record{};
  record.camera_speed_half = 50;
  record.game_speed = 1;
  return record;
}

// A record read from a file holds only values the options can have: anything else takes the
// option's default (normal text, camera speed 100 %, normal game speed, free camera off).
QolRecord sane_qol(const std::uint8_t* payload) {
  QolRecord record;
  // Copied byte by byte into a real record because a payload inside the file image need not be
  // aligned. The payload must hold the full 16 bytes.
  std::memcpy(&record, payload, sizeof record);
  const QolRecord plain = default_qol();
  if (record.text_speed > 2) record.text_speed = plain.text_speed;
  if (record.camera_speed_half < 25 || record.camera_speed_half > 100) record.camera_speed_half = plain.camera_speed_half;
  if (record.game_speed != 1 && record.game_speed != 2 && record.game_speed != 4) record.game_speed = plain.game_speed;
  // Zero is let through apart from the range, since it means that the free camera is off. The
  // flags need no check: all eight bits have a meaning.
  if (record.free_camera_zoom != 0 && (record.free_camera_zoom < 75 || record.free_camera_zoom > 150)) {
    record.free_camera_zoom = plain.free_camera_zoom;
  }
  std::memset(record.reserved, 0, sizeof record.reserved);
  return record;
}

// Writes the four pads as 12 bytes each, 48 in all, with the button word's low byte first: 0x1200
// becomes 00 12. Going field by field keeps struct padding and the host's byte order out of the
// file.
void pads_to_bytes(const PADStatusRecord* pads, std::uint8_t* out) {
  for (int port = 0; port < 4; ++port) {
    const PADStatusRecord& p = pads[port];
    std::uint8_t* e = out + 12 * port;
    e[0] = static_cast<std::uint8_t>(p.button);
    e[1] = static_cast<std::uint8_t>(p.button >> 8);
    e[2] = static_cast<std::uint8_t>(p.stickX);
    e[3] = static_cast<std::uint8_t>(p.stickY);
    e[4] = static_cast<std::uint8_t>(p.substickX);
    e[5] = static_cast<std::uint8_t>(p.substickY);
    e[6] = p.triggerL;
    e[7] = p.triggerR;
    e[8] = p.analogA;
    e[9] = p.analogB;
    e[10] = static_cast<std::uint8_t>(p.err);
    // The spare byte is set so that frame_check can compare whole 48-byte blocks with memcmp; left
    // unset, it would look like a pad change.
    e[11] = 0;
  }
}

// The inverse of pads_to_bytes. The signed fields go through int8_t to get their sign back: byte
// 0xFB is a stick value of -5.
void bytes_to_pads(const std::uint8_t* in, PADStatusRecord* pads) {
  for (int port = 0; port < 4; ++port) {
    const std::uint8_t* e = in + 12 * port;
    PADStatusRecord& p = pads[port];
    // Clears whatever the live pad held, including any field the recording doesn't carry.
    p = PADStatusRecord{};
    p.button = static_cast<std::uint16_t>(e[0] | e[1] << 8);
    p.stickX = static_cast<std::int8_t>(e[2]);
    p.stickY = static_cast<std::int8_t>(e[3]);
    p.substickX = static_cast<std::int8_t>(e[4]);
    p.substickY = static_cast<std::int8_t>(e[5]);
    p.triggerL = e[6];
    p.triggerR = e[7];
    p.analogA = e[8];
    p.analogB = e[9];
    p.err = static_cast<std::int8_t>(e[10]);
  }
}

// Seven 32-bit words, low byte first, 28 bytes in all. Floats go in as their bit patterns, so the
// later comparison is exact to the last bit. The order matters: the first 20 bytes (position,
// status, random) are exactly what a short checkpoint holds, so one buffer serves for comparing
// both kinds.
void checkpoint_to_bytes(const Checkpoint& c, std::uint8_t* out) {
  const std::uint32_t words[7] = {std::bit_cast<std::uint32_t>(c.x), std::bit_cast<std::uint32_t>(c.y),
                                  std::bit_cast<std::uint32_t>(c.z), c.status, c.random, c.actors, c.camera};
  for (int i = 0; i < 7; ++i) {
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
  }
}

// with_hashes must be false for a short checkpoint, whose payload ends after 20 bytes; the actor
// and camera words then read as 0.
Checkpoint checkpoint_from_bytes(const std::uint8_t* in, bool with_hashes) {
  Checkpoint c{};
  c.x = std::bit_cast<float>(read_u32(in));
  c.y = std::bit_cast<float>(read_u32(in + 4));
  c.z = std::bit_cast<float>(read_u32(in + 8));
  c.status = read_u32(in + 12);
  c.random = read_u32(in + 16);
  c.actors = with_hashes ? read_u32(in + 20) : 0;
  c.camera = with_hashes ? read_u32(in + 24) : 0;
  return c;
}

std::string local_time(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // The expanded format has to fit in 64 bytes with its terminator, as strftime leaves the
  // buffer's contents undefined otherwise.
  char text[64];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

// The memory-card folder of slot A below the user folder.
std::string user_card_folder() {
  std::string folder;
  // The variable wins over SDL's folder. Playback relies on variables of this kind, as it points
  // this one at its temporary copy.
  if (const char* user = std::getenv("KVR_PORT_USER_DIR"); non_empty(user)) {
    folder = user;
  } else if (char* pref = SDL_GetPrefPath(nullptr, kAppName)) {
    folder = pref;
    SDL_free(pref);
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  }
  return folder + "/USA/Card A";
}

// Every regular file of the folder up to kMaxCardFile bytes, in listing order.
std::vector<CardFile> snapshot_cards(const std::string& folder) {
  std::vector<CardFile> files;
  DIR* dir = opendir(folder.c_str());
  // A folder that can't be opened gives an empty snapshot, not an error, so recording still starts
  // when no card has been made yet.
  if (dir == nullptr) return files;
  while (const dirent* entry = readdir(dir)) {
    const std::string path = folder + "/" + entry->d_name;
    struct stat info {};
    // Also drops "." and "..", which are not regular files. stat follows links, so a link to a
    // regular file is taken with its target's contents.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxCardFile) continue;
    CardFile file{entry->d_name, {}};
    std::string error;
    // A length that no longer matches the one from stat means the file changed in between; it is
    // left out rather than stored half old and half new.
    if (platform::read_whole_file(path, kMaxCardFile, file.data, error) != platform::WholeRead::kRead ||
        file.data.size() != static_cast<std::size_t>(info.st_size)) {
      continue;
    }
    files.push_back(std::move(file));
  }
  closedir(dir);
  return files;
}

// ENV lines a replay may apply: the writer's variables only, with values of their kind.
enum class ValueKind { kText, kNumber, kBehaviour, kPal60, kLanguage };
struct AllowedVariable {
  const char* name;
  ValueKind kind;
};
// The names that recording and saving put into the ENV section. A new variable written there also
// needs an entry here, or playback ignores its line.
constexpr AllowedVariable kAllowed[] = {
    {"KVR_PORT_WARP", ValueKind::kText},          {"KVR_PORT_THP_SPEED", ValueKind::kNumber},
    {"KVR_PORT_NODRAW", ValueKind::kText},        {"KVR_PORT_BEHAVIOUR", ValueKind::kBehaviour},
    {"KVR_PORT_PAL60", ValueKind::kPal60},        {"KVR_PORT_PAL_LANGUAGE", ValueKind::kLanguage},
};

// Why a value is refused, or null when it is fine.
const char* value_refusal(ValueKind kind, std::string_view value) {
  if (value.size() > 64) return "longer than 64 characters";
  for (char c : value) {
    // Values end up in the environment and in the log, where a zero byte would cut the text and a
    // control character could garble the output.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "holds a control character";
  }
  // With fraction set, one point is allowed among the digits: "1.5" passes, while "1.2.3", "-1"
  // and an empty value are refused.
  auto digits = [&](bool fraction) {
    if (value.empty()) return false;
    bool point = false;
    for (char c : value) {
      if (c == '.' && fraction && !point) {
        point = true;
      } else if (c < '0' || c > '9') {
        return false;
      }
    }
    return true;
  };
  switch (kind) {
    case ValueKind::kText: return nullptr;
    case ValueKind::kNumber: return digits(true) ? nullptr : "is not a decimal number";
    case ValueKind::kBehaviour:
      // Unlike parse_behaviour_name, this is case-sensitive: "US" is refused. "disc" is no name
      // that parser knows, so it gives 0, the build's own region.
      return value == "jp" || value == "eu" || value == "us" || value == "disc" ? nullptr : "is not jp, eu, us or disc";
    case ValueKind::kPal60: return value.size() == 1 && value[0] >= '0' && value[0] <= '2' ? nullptr : "is not 0, 1 or 2";
    case ValueKind::kLanguage:
      return value.size() == 1 && value[0] >= '0' && value[0] <= '4' ? nullptr : "is not 0 to 4";
  }
  return nullptr;
}

// A folder that already exists counts as made.
bool make_folder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// Removes the entries of a folder that are not folders (links themselves, never their targets),
// then the folder.
void empty_and_remove(const std::string& folder) {
  // Opened without following a link in the last part of the path. The entries are then examined
  // and removed relative to this descriptor, so they belong to the folder that was opened even if
  // the path changes meanwhile.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (DIR* dir = fdopendir(fd)) {
    while (const dirent* entry = readdir(dir)) {
      struct stat info {};
      if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode)) {
        unlinkat(fd, entry->d_name, 0);
      }
    }
    // closedir also closes fd, which the stream took over; the separate close is for the case
    // where fdopendir failed and fd still belongs to this function.
    closedir(dir);
  } else {
    close(fd);
  }
  // Fails, and leaves the folder, when a subfolder is still inside. Nested folders therefore have
  // to be emptied from the innermost outwards.
  rmdir(folder.c_str());
}

}  // namespace

// FNV-1a: xor a byte in, then multiply, wrapping at 32 bits. Passing an earlier result as hash
// continues it over the next piece of data; a size of 0 returns hash unchanged.
std::uint32_t fnv1a(const void* data, std::size_t size, std::uint32_t hash) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x01000193u;
  return hash;
}

Replay::Replay() = default;

// Covers a Replay that is destroyed normally. The process's own one never is, so start() registers
// an exit handler for its card copy.
Replay::~Replay() { remove_card_copy(); }

void Replay::set_status(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_status, sizeof m_status, format, args);
  va_end(args);
}

void Replay::start(bool record_setting) {
  // Has to run on the game's main loop thread: thread_has_ended and movie_state record and replay
  // answers for this thread alone.
  m_game_thread = platform::current_thread_id();
  // Playback takes precedence over recording. When the file can't be played the run goes on
  // without either; it doesn't fall back to recording.
  if (const char* path = std::getenv("KVR_PORT_REPLAY"); non_empty(path)) {
    if (!start_playback(path)) set_status("Replay file could not be read");
    return;
  }
  const char* record = std::getenv("KVR_PORT_RECORD");
  // A set KVR_PORT_RECORD overrides the setting both ways: "1" records, while "0" or an empty text
  // does not. The setting counts only when the variable is absent.
  const bool on = record != nullptr ? record[0] != '\0' && record[0] != '0' : record_setting;
  if (on) {
    start_recording();
  } else {
    set_status("Recording off");
  }
}

void Replay::start_recording() {
  m_state = State::kRecording;
  const std::string card_folder = user_card_folder();
  // Taken now and not when saving, because playback must begin with the cards as they were before
  // the recorded run wrote to them.
  const std::vector<CardFile> files = snapshot_cards(card_folder);
  m_card = card_body(files);
  std::fprintf(stderr, "[port] replay: recording from boot (card snapshot: %zu file(s) from %s)\n", files.size(),
               card_folder.c_str());
  m_info_base = "recorded " + local_time("%Y-%m-%d %H:%M:%S") + ", port build " + __DATE__ + " " + __TIME__;
  // Room for the first megabyte, so that early frames don't keep moving a growing buffer.
  m_events.reserve(1u << 20);
  for (const char* name : {"KVR_PORT_WARP", "KVR_PORT_THP_SPEED", "KVR_PORT_NODRAW"}) {
    if (const char* value = std::getenv(name); non_empty(value)) m_env_text += std::string(name) + "=" + value + "\n";
  }
  set_status("Recording since boot (F9 saves a replay)");
}

// Loads the file, applies its environment, sorts its events into one list per kind and restores
// its cards to a temporary folder. The state becomes kPlaying only after all that, so a false
// return leaves the other methods out of playback.
bool Replay::start_playback(const char* path) {
  std::vector<std::uint8_t> image;
  std::string error;
  const bool readable = platform::read_whole_file(path, kMaxImage, image, error) == platform::WholeRead::kRead;
  const ReadResult result =
      readable ? read_image(image.data(), image.size(), m_contents) : ReadResult::kNotReplay;
  if (result == ReadResult::kNotReplay) {
    std::fprintf(stderr, "[port] replay: %s is not a replay file\n", path);
    std::fprintf(stderr, "[port] replay: %s\n", readable ? m_contents.detail.c_str() : error.c_str());
    return false;
  }
  if (result == ReadResult::kDamaged) {
    std::fprintf(stderr, "[port] replay: %s is damaged\n", path);
    std::fprintf(stderr, "[port] replay: %s\n", m_contents.detail.c_str());
    return false;
  }
  // Recorded runs follow the disc's own behaviour unless their ENV section says otherwise.
  setenv("KVR_PORT_BEHAVIOUR", "disc", 1);
  if (result != ReadResult::kOk) return false;
  if (m_contents.has_info) {
    std::fprintf(stderr, "[port] replay: %.*s\n", static_cast<int>(m_contents.info.size),
                 reinterpret_cast<const char*>(m_contents.info.data));
  }
  // Must happen before the first call of game_behaviour, pal60_mode or pal_language, which fix
  // their answers at that call. A behaviour in the ENV section replaces the "disc" set above.
  if (m_contents.has_env) apply_env_text(m_contents.env);
  for (const Event& e : parse_events(m_contents.events)) {
    List* list = nullptr;
    // Each kind of event has its own list and read position, as they are consumed at different
    // moments. A new event type needs a case here, or list stays null. Both checkpoint kinds share
    // a list, with the type telling them apart later.
    switch (e.type) {
      case kEventPads: list = &m_pads; break;
      case kEventSeed: list = &m_seeds; break;
      case kEventLoader: list = &m_loader; break;
      case kEventMovie: list = &m_movie; break;
      case kEventShortCheckpoint:
      case kEventCheckpoint: list = &m_checkpoints; break;
      case kEventQol: list = &m_qol; break;
    }
    list->events.push_back({e.type, e.frame, e.payload});
    // The highest frame of all kinds marks the end of the recording for frame_check.
    if (e.frame > m_last_frame) m_last_frame = e.frame;
  }
  const int restored = restore_cards(m_contents.has_card ? &m_contents.card : nullptr);
  // Empty only when no temporary folder could be made. Playback is then refused, since the run
  // would otherwise use the player's own cards.
  if (m_card_copy.empty()) return false;
  // From here on user_card_folder leads to the copy.
  setenv("KVR_PORT_USER_DIR", m_card_copy.c_str(), 1);
  setenv("KVR_PORT_NO_PADS", "1", 1);
  std::fprintf(stderr,
               "[port] replay: %s: %zu pad changes, %zu loader answers, %zu movie answers, %zu checkpoints, %u "
               "frames; card (%d file(s)) restored to %s\n",
               path, m_pads.events.size(), m_loader.events.size(), m_movie.events.size(),
               m_checkpoints.events.size(), m_last_frame, restored, (m_card_copy + "/USA/Card A").c_str());
  m_state = State::kPlaying;
  set_status("Replaying %s", path);
  return true;
}

void Replay::apply_env_text(const Bytes& env) {
  std::string_view text(reinterpret_cast<const char*>(env.data), env.size);
  while (!text.empty()) {
    // Without a final newline find gives npos; substr then takes the rest as the last line and the
    // remaining text becomes empty, which ends the loop.
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Splits at the first equals sign, so a value may contain more of them. Empty lines and lines
    // without one are skipped silently.
    const std::size_t equals = line.find('=');
    if (line.empty() || equals == std::string_view::npos) continue;
    const std::string name(line.substr(0, equals));
    const std::string_view value = line.substr(equals + 1);
    const AllowedVariable* allowed = nullptr;
    for (const AllowedVariable& a : kAllowed) {
      if (name == a.name) allowed = &a;
    }
    // A replay file is outside data: it may only set what the writer emits, with sane values.
    if (allowed == nullptr) {
      std::fprintf(stderr, "[port] replay: ENV line \"%.*s\" ignored: a replay sets only KVR_PORT_WARP, "
                           "KVR_PORT_THP_SPEED, KVR_PORT_NODRAW, KVR_PORT_BEHAVIOUR, KVR_PORT_PAL60 and "
                           "KVR_PORT_PAL_LANGUAGE\n",
                   static_cast<int>(std::min<std::size_t>(line.size(), 200)), line.data());
      continue;
    }
    if (const char* why = value_refusal(allowed->kind, value)) {
      std::fprintf(stderr, "[port] replay: ENV line \"%.*s\" ignored: the value %s\n",
                   static_cast<int>(std::min<std::size_t>(line.size(), 200)), line.data(), why);
      continue;
    }
    // The copies supply the terminating zero that setenv needs and a string_view lacks. An
    // existing variable is overwritten, so the recorded value beats the one the program was
    // started with.
    setenv(name.c_str(), std::string(value).c_str(), 1);
    std::fprintf(stderr, "[port] replay: %.*s\n", static_cast<int>(line.size()), line.data());
  }
}

int Replay::restore_cards(const Bytes* card) {
  std::string folder, error;
  if (!platform::make_private_temp_dir("kvr_replay_", folder, error)) {
    std::fprintf(stderr, "[port] replay: cannot make a folder for the recorded cards: %s\n", error.c_str());
    return 0;
  }
  // Remembered before anything is created inside, so that remove_card_copy cleans up even after a
  // partial restore.
  m_card_copy = folder;
  const std::string cards = folder + "/USA/Card A";
  make_folder(folder + "/USA");
  make_folder(cards);
  // A replay without a card section still gets the empty folders, and the game starts with an
  // empty card.
  if (card == nullptr) return 0;
  int written = 0;
  for (const CardEntry& entry : parse_card(*card)) {
    const std::string path = cards + "/" + std::string(entry.name);
    // O_EXCL: the folder is new, so nothing of that name can be there to be overwritten.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    std::size_t done = 0;
    while (done < entry.data.size) {
      // write may take less than asked for, so the loop goes on from where it stopped.
      const ssize_t n = write(fd, entry.data.data + done, entry.data.size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
    ++written;
  }
  return written;
}

void Replay::remove_card_copy() {
  // Clearing the path at the end makes a second call do nothing, so the explicit call, the exit
  // handler and the destructor can coexist.
  if (m_card_copy.empty()) return;
  // Innermost first: empty_and_remove doesn't descend, and rmdir refuses a folder that still has
  // something in it.
  empty_and_remove(m_card_copy + "/USA/Card A");
  empty_and_remove(m_card_copy + "/USA");
  empty_and_remove(m_card_copy);
  m_card_copy.clear();
}

void Replay::record_event(std::uint8_t type, const void* data, std::size_t size) {
  if (m_state != State::kRecording) return;
  // write_file copies the buffer under the same lock, so a save from another thread never sees an
  // event half appended.
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_stopped) return;
  if (m_events.size() + size + 5 > kMaxEvents) {
    // Stops for good. Letting later, smaller events in after one was dropped would leave a gap
    // that playback couldn't notice.
    m_stopped = true;
    std::fprintf(stderr, "[port] replay: recording reached %zu MB; stopped (saved replays end here)\n",
                 kMaxEvents >> 20);
    return;
  }
  append_event(m_events, type, m_counter, data, size);
}

// Seeds are handed out in the order they were recorded, without looking at the frame. When they
// run out, or outside playback, it returns false and leaves seed untouched.
bool Replay::take_seed(std::uint32_t& seed) {
  if (m_state != State::kPlaying || m_seeds.at >= m_seeds.events.size()) return false;
  seed = read_u32(m_seeds.events[m_seeds.at++].payload);
  return true;
}

// The step taken once per game frame. It handles the frame's checkpoint, then records the pads or
// replaces them with the recorded ones, and finally advances the counter that stamps all events.
// Recording and playback have to call it at the same point of the frame for their numbers to
// match.
void Replay::frame_check(PADStatusRecord* pads) {
  if (m_state == State::kOff) return;
  // The frame's checkpoint is compared before the end of the recording is reported: the last
  // recorded event is often a checkpoint, and an exit at the end must count it.
  Checkpoint live{};
  if (m_counter % kCheckpointEvery == 0 && m_checkpoint_source != nullptr && m_checkpoint_source(live)) {
    // Filled in here because the random state is the replay's own business; it overwrites whatever
    // the source put there.
    live.random = game_rand_state();
    if (m_state == State::kRecording) {
      std::uint8_t bytes[28];
      checkpoint_to_bytes(live, bytes);
      record_event(kEventCheckpoint, bytes, sizeof bytes);
    } else {
      compare_checkpoint(live);
    }
  }
  if (m_state == State::kRecording) {
    std::uint8_t now[48];
    pads_to_bytes(pads, now);
    // Only changes are stored: a stick held still for 100 frames costs one event. The first frame
    // is written even if all bytes are zero, since there is nothing to compare it with yet.
    if (!m_have_pads || std::memcmp(now, m_last_pads, sizeof now) != 0) {
      record_event(kEventPads, now, sizeof now);
      std::memcpy(m_last_pads, now, sizeof now);
      m_have_pads = true;
    }
  } else {
    // Moves on to the latest event that is due and stays there, so its pads hold until the next
    // change. With events at frames 0 and 40, frame 39 still uses the first and frame 40 the
    // second. Before the first event the live pads pass through.
    List& list = m_pads;
    while (list.at + 1 < list.events.size() && list.events[list.at + 1].frame <= m_counter) ++list.at;
    if (!list.events.empty() && list.events[list.at].frame <= m_counter) bytes_to_pads(list.events[list.at].payload, pads);
    // Reported once. Playback isn't switched off afterwards: the last recorded pads stay in force
    // while the game runs on.
    if (!m_end_reported && m_counter >= m_last_frame) {
      m_end_reported = true;
      std::fprintf(stderr, "[port] replay: end of the recording at game frame %u (retrace %u); %d of %d checkpoints differ\n",
                   m_counter, frame_count(), m_differing, m_compared);
      const char* exit_asked = std::getenv("KVR_PORT_REPLAY_EXIT");
      if (exit_asked != nullptr && exit_asked[0] == '1') {
        std::fflush(stderr);
        std::fflush(stdout);
        bugreport::release_streams();
        // _exit skips the handlers registered with atexit, so the temporary cards have to be
        // removed here. The exit code then tells a script whether any checkpoint differed.
        remove_card_copy();
        // At once: no exit handler may change what the run left behind.
        _exit(m_differing > 0 ? 1 : 0);
      }
    }
  }
  // Advanced last, so what the game records between this call and the next carries the new number,
  // in playback as in recording.
  ++m_counter;
}

void Replay::compare_checkpoint(const Checkpoint& live) {
  // Entries for frames already past are skipped uncounted. If the next one lies ahead, this frame
  // has no recorded checkpoint and nothing is compared.
  List& list = m_checkpoints;
  while (list.at < list.events.size() && list.events[list.at].frame < m_counter) ++list.at;
  if (list.at >= list.events.size() || list.events[list.at].frame > m_counter) return;
  const ListEvent& entry = list.events[list.at++];
  const bool full = entry.type == kEventCheckpoint;
  std::uint8_t now[28];
  checkpoint_to_bytes(live, now);
  ++m_compared;
  // A short checkpoint is compared over its 20 bytes only, leaving out the actor and camera words
  // it doesn't have.
  if (std::memcmp(now, entry.payload, full ? 28 : 20) != 0) {
    // Tests the count before raising it, so the first five differences (0 to 4) are printed in
    // full. Later ones are still counted for the final report and the exit code.
    if (m_differing++ <= 4) {
      const Checkpoint r = checkpoint_from_bytes(entry.payload, full);
      std::fprintf(stderr,
                   "[port] replay: checkpoint frame %u DIFFERS: recorded ruvio %.1f %.1f %.1f act %08x rand %08x "
                   "actors %08x camera %08x, now %.1f %.1f %.1f act %08x rand %08x actors %08x camera %08x\n",
                   m_counter, r.x, r.y, r.z, r.status, r.random, r.actors, r.camera, live.x, live.y, live.z,
                   live.status, live.random, live.actors, live.camera);
    }
  } else if (list.at % 10 == 0) {
    std::fprintf(stderr, "[port] replay: checkpoint frame %u matches (ruvio %.1f %.1f %.1f, actors %08x)\n", m_counter,
                 live.x, live.y, live.z, live.actors);
  }
}

// Takes the next recorded answer whatever its frame, because the order of the questions decides. A
// frame that doesn't match shows that the run has drifted, which is logged once per kind of
// question through the caller's flag. Returns false when the answers are used up.
bool Replay::poll_matches(List& list, bool& warned, const char* what, const std::uint8_t*& payload) {
  if (list.at >= list.events.size()) return false;
  const ListEvent& entry = list.events[list.at++];
  if (entry.frame != m_counter && !warned) {
    warned = true;
    std::fprintf(stderr, "[port] replay: %s at game frame %u was recorded at frame %u (diverging)\n", what, m_counter,
                 entry.frame);
  }
  payload = entry.payload;
  return true;
}

// How soon a loader thread finishes depends on the host, so the answers the game saw are recorded
// and given back in the same order. Other threads get the real answer: their questions would shift
// the sequence.
bool Replay::thread_has_ended(bool real_answer) {
  if (m_state == State::kOff || platform::current_thread_id() != m_game_thread) return real_answer;
  if (m_state == State::kRecording) {
    const std::uint8_t byte = real_answer ? 1 : 0;
    record_event(kEventLoader, &byte, 1);
    return real_answer;
  }
  const std::uint8_t* payload = nullptr;
  // With no recorded answers left the real one is used, so the game can go on after the end of the
  // recording.
  if (!poll_matches(m_loader, m_loader_warned, "a loader-thread check", payload)) return real_answer;
  return payload[0] != 0;
}

// Works like thread_has_ended, with a whole state value in place of a yes or no.
std::int32_t Replay::movie_state(std::int32_t real_answer) {
  if (m_state == State::kOff || platform::current_thread_id() != m_game_thread) return real_answer;
  if (m_state == State::kRecording) {
    std::uint8_t bytes[4];
    // Shifted as an unsigned value, low byte first, as read_u32 expects. A state of -1 is stored
    // as four 0xFF bytes and comes back as -1.
    for (int b = 0; b < 4; ++b) bytes[b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(real_answer) >> (8 * b));
    record_event(kEventMovie, bytes, 4);
    return real_answer;
  }
  const std::uint8_t* payload = nullptr;
  if (!poll_matches(m_movie, m_movie_warned, "a movie-state check", payload)) return real_answer;
  return static_cast<std::int32_t>(read_u32(payload));
}

// Called with the options of the current frame: recording stores them when they differ from the
// last stored ones, while playback overwrites them with the recorded ones, so the player's own
// settings have no effect.
void Replay::exchange_qol(QolRecord* record) {
  if (m_state == State::kRecording) {
    if (m_have_qol && std::memcmp(record, &m_last_qol, sizeof *record) == 0) return;
    record_event(kEventQol, record, sizeof *record);
    m_last_qol = *record;
    m_have_qol = true;
  } else if (m_state == State::kPlaying) {
    // Works through all records that are due, so the newest wins when several have come up. Before
    // the first one the defaults apply.
    while (m_qol.at < m_qol.events.size() && m_qol.events[m_qol.at].frame <= m_counter) {
      m_current_qol = sane_qol(m_qol.events[m_qol.at++].payload);
      m_have_current_qol = true;
    }
    *record = m_have_current_qol ? m_current_qol : default_qol();
  }
}

// Looks at the options of frame 0 without moving the list's position, so it can be called before
// the first exchange_qol without taking a record from it. Outside playback the caller's record is
// left alone.
void Replay::current_qol(QolRecord* record) {
  if (m_state != State::kPlaying) return;
  if (!m_qol.events.empty() && m_qol.events[0].frame == 0) {
    *record = sane_qol(m_qol.events[0].payload);
  } else {
    *record = default_qol();
  }
}

// Writes what has been recorded so far and lets the recording go on, so one run can be saved
// several times, each file starting at boot.
bool Replay::write_file(const char* reason, const char* folder) {
  if (m_state != State::kRecording) return false;
  std::vector<std::uint8_t> events;
  std::uint32_t frames = 0;
  {
    // Held just long enough to copy. Compressing and writing work on the copy, so record_event
    // isn't kept waiting for the disk.
    std::lock_guard<std::mutex> hold(m_lock);
    events = m_events;
    frames = m_counter;
  }
  const char* disc = m_disc_identity != nullptr ? m_disc_identity() : "";
  const std::string info = m_info_base + "\nsaved because: " + reason + "\ngame frames: " + std::to_string(frames) +
                           "\ndisc: " + (disc != nullptr ? disc : "");
  // Indexed by the kBehaviour constants, so the order Japan, Europe, US is fixed. The names are
  // those value_refusal accepts on playback.
  static constexpr const char* kBehaviours[] = {"jp", "eu", "us"};
  // The behaviour in effect is stored, not the setting, so the replay doesn't depend on the
  // settings of whoever plays it.
  const std::int32_t behaviour = game_behaviour();
  std::string env = m_env_text + "KVR_PORT_BEHAVIOUR=" + kBehaviours[behaviour >= 0 && behaviour <= 2 ? behaviour : 2] + "\n";
  if (build_region() == Region::Europe) {
    env += "KVR_PORT_PAL60=" + std::to_string(pal60_mode()) + "\nKVR_PORT_PAL_LANGUAGE=" + std::to_string(pal_language()) + "\n";
  }
  std::vector<std::uint8_t> image;
  if (!compress_image(build_payload(info, env, m_card, events), image)) return false;
  const std::string name = local_time("kvr_replay_%Y%m%d_%H%M%S.bin");
  // With no folder given the file goes beside the program, or into the current folder when that
  // place is unknown.
  std::string base = folder != nullptr ? std::string(folder) : platform::executable_dir();
  if (base.empty()) base = ".";
  const std::string path = base + "/" + name;
  std::string error;
  const int fd = platform::open_regular_file(path, "w", error);
  if (fd < 0) {
    std::fprintf(stderr, "[port] replay: FAILED to save %s (%s)\n", path.c_str(), error.c_str());
    return false;
  }
  std::size_t done = 0;
  int cause = 0;
  while (done < image.size()) {
    const ssize_t n = write(fd, image.data() + done, image.size() - done);
    // An interrupting signal isn't a failure; the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so a full disk is assumed for the message.
      cause = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report a write error that was held back until then, so it counts towards success. An
  // earlier cause is kept, as it is the real reason.
  if (close(fd) != 0 && cause == 0) cause = errno;
  const bool saved = done == image.size() && cause == 0;
  if (saved) {
    std::fprintf(stderr, "[port] replay: saved %s (%u game frames, %zu KB)\n", path.c_str(), frames, image.size() / 1024);
  } else {
    // A replay cut short cannot be played: leave nothing behind.
    unlink(path.c_str());
    std::fprintf(stderr, "[port] replay: FAILED to save %s (%s); nothing was kept\n", path.c_str(), std::strerror(cause));
  }
  if (saved) set_status("Saved %s", name.c_str());
  return saved;
}

// ---- The process's replay -------------------------------------------------------------------------

namespace {

// Never destroyed: the crash and abort hooks and the random numbers use it until the very end.
// Made in host memory: the first call may come from the game with a stage's heap current, which a
// stage change releases.
Replay& process_replay() {
  // A local static, so the object is made once even if two threads ask first at the same time. The
  // malloc scope covers just its creation.
  static Replay* r = [] {
    const platform::MallocScope host_memory;
    return new Replay;
  }();
  return *r;
}

// The replay for one call from the game: what the call keeps (events, status text, the loaded
// file's lists) grows in host memory, never in the heap the game has current.
struct InHostMemory {
  // Has to stay the first member: members are built in order and destroyed in reverse, so the
  // scope is already in force when process_replay runs.
  const platform::MallocScope scope;
  Replay& replay = process_replay();
};

void on_crash(int signal, std::uint64_t pc) {
  std::fprintf(stderr, "[port] replay: signal %d at %p\n", signal, reinterpret_cast<void*>(static_cast<std::uintptr_t>(pc)));
  // Saved here only while bug reporting is off; on_abort follows the same rule.
  if (!bugreport::enabled()) save_now("crash");
}

void on_abort() {
  std::fprintf(stderr, "[port] abort() called (thread %llu)\n",
               static_cast<unsigned long long>(platform::current_thread_id()));
  crash::print_backtrace();
  if (!bugreport::enabled()) write_file("abort", nullptr);
}

// A plain function without arguments, as std::atexit requires.
void remove_card_copy_at_exit() { process_replay().remove_card_copy(); }

}  // namespace

void start(nimbus::InitConfig&) {
  InHostMemory host;
  Replay& r = host.replay;
  r.start(settings_record.record);
  // The crash hooks exist to save a recording, and the exit handler to remove the temporary cards,
  // so each is installed only in the state that needs it.
  if (r.state() == State::kRecording) crash::set_crash_hooks(on_crash, on_abort);
  if (r.state() == State::kPlaying) std::atexit(remove_card_copy_at_exit);
}

std::uint64_t game_thread_id() { return InHostMemory{}.replay.game_thread(); }
// The temporary lives to the end of the full expression, so the scope covers the whole call. The
// returned reference outlasts it because the Replay is never destroyed.
std::mutex& lock() { return InHostMemory{}.replay.lock(); }
bool is_recording() { return InHostMemory{}.replay.state() == State::kRecording; }
bool is_playing() { return InHostMemory{}.replay.state() == State::kPlaying; }
bool is_active() { return InHostMemory{}.replay.state() != State::kOff; }
const char* status_text() { return InHostMemory{}.replay.status_text(); }

void record_event(std::uint8_t type, const void* data, std::uint32_t size) {
  InHostMemory{}.replay.record_event(type, data, size);
}
bool take_recorded_seed(std::uint32_t& seed) { return InHostMemory{}.replay.take_seed(seed); }
void frame_check(PADStatusRecord* pads) { InHostMemory{}.replay.frame_check(pads); }
bool thread_has_ended(bool real_answer) { return InHostMemory{}.replay.thread_has_ended(real_answer); }
std::int32_t movie_state_check(std::int32_t real_answer) { return InHostMemory{}.replay.movie_state(real_answer); }
void exchange_qol_record(QolRecord* record) { InHostMemory{}.replay.exchange_qol(record); }
void current_qol_record(QolRecord* record) { InHostMemory{}.replay.current_qol(record); }
// The null folder selects write_file's default place, beside the program.
bool save_now(const char* reason) { return write_file(reason, nullptr); }
bool write_file(const char* reason, const char* folder) { return InHostMemory{}.replay.write_file(reason, folder); }
void remove_card_copy() { InHostMemory{}.replay.remove_card_copy(); }
void set_checkpoint_source(CheckpointSource source) { InHostMemory{}.replay.set_checkpoint_source(source); }
void set_disc_identity_source(const char* (*source)()) { InHostMemory{}.replay.set_disc_identity_source(source); }

}  // namespace port::replay
