// Input replay: records from boot everything outside that could make two runs differ (pads, the
// random seed, the answers of timing-dependent polls, the quality-of-life options, and every 120
// game frames a checkpoint of the game state) and plays such a recording back, comparing the
// checkpoints with the live game. File format: port/replay_file.h.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "port/qol_record.h"
#include "port/replay_file.h"

namespace nimbus {
struct InitConfig;
}
struct PADStatusRecord;
struct OSThreadRecord;

namespace port::replay {

// ---- The process's replay (called by the rest of the PC layer) ----------------------------------

// Recording (KVR_PORT_RECORD, or the [debug] record setting) or playback (KVR_PORT_REPLAY), set up
// once by port::settings::load on the thread that later runs the game's main.
void start(nimbus::InitConfig& config);
std::uint64_t game_thread_id();
// Guards the random numbers' state and the recorder's event buffer.
std::mutex& lock();

bool is_recording();
bool is_playing();
bool is_active();
// The settings menu's status line.
const char* status_text();

// Records one event of `type` with its payload.
void record_event(std::uint8_t type, const void* data, std::uint32_t size);
// During playback, the next recorded seed of port::game_srand; false when none is left.
bool take_recorded_seed(std::uint32_t& seed);
// Once per game frame in the controller read: records the pads, or replaces them in playback.
void frame_check(PADStatusRecord* pads);
// The game's polls, recorded or answered from the recording on the game thread: whether a loader
// thread has ended (OSThreadHasEnded) and the movie player's state (THPMovieState).
bool thread_has_ended(OSThreadRecord* thread);
std::int32_t movie_state_check();
// The same with the live answer already taken (replay_polls.cpp asks the console services).
bool thread_has_ended(bool real_answer);
std::int32_t movie_state_check(std::int32_t real_answer);
void exchange_qol_record(QolRecord* record);
void current_qol_record(QolRecord* record);
// Saves everything recorded so far ("F9", "menu", "move", a bug report's reason...); into the
// executable's folder unless `folder` is given. True when the whole file was written.
bool save_now(const char* reason);
bool write_file(const char* reason, const char* folder);
// Deletes the card copy of a playback (also run at exit).
void remove_card_copy();
// Switches the game thread between the main random stream and a throw-away side stream.
void set_thread_stream(bool on);

// A checkpoint of the game state (28 bytes, little-endian in the file).
struct Checkpoint {
  float x, y, z;         // the player's position
  std::uint32_t status;  // the player's status code
  std::uint32_t random;  // the game random generator's state (filled by the replay)
  std::uint32_t actors;  // hash of the actor managers' actors
  std::uint32_t camera;  // hash of the game camera
};
static_assert(sizeof(Checkpoint) == 28);
// The game side fills position, status and the two hashes; false while there is no stage or no
// player (no checkpoint is taken then).
using CheckpointSource = bool (*)(Checkpoint& out);
void set_checkpoint_source(CheckpointSource source);
// The disc identity text for the INFO section (empty until a disc was accepted).
void set_disc_identity_source(const char* (*source)());
// FNV-1a over bytes, continuing from `hash`: the checkpoints' actors and camera hashes.
inline constexpr std::uint32_t kFnvStart = 0x811C9DC5u;
std::uint32_t fnv1a(const void* data, std::size_t size, std::uint32_t hash = kFnvStart);

// ---- The machinery (one process-wide instance behind the functions above; tests make their own)

enum class State { kOff, kRecording, kPlaying };

class Replay {
 public:
  static constexpr std::size_t kMaxEvents = 64u << 20;
  static constexpr std::uint32_t kCheckpointEvery = 120;

  Replay();
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // The set-up: reads KVR_PORT_REPLAY, KVR_PORT_RECORD (else `record_setting`), the user folder
  // and the start-up variables; the calling thread becomes the game thread.
  void start(bool record_setting);
  State state() const { return m_state; }
  const char* status_text() const { return m_status; }
  std::uint32_t frame_counter() const { return m_counter; }
  std::mutex& lock() { return m_lock; }
  std::uint64_t game_thread() const { return m_game_thread; }

  void record_event(std::uint8_t type, const void* data, std::size_t size);
  bool take_seed(std::uint32_t& seed);
  void frame_check(PADStatusRecord* pads);
  bool thread_has_ended(bool real_answer);
  std::int32_t movie_state(std::int32_t real_answer);
  void exchange_qol(QolRecord* record);
  void current_qol(QolRecord* record);
  bool write_file(const char* reason, const char* folder);
  void remove_card_copy();

  void set_checkpoint_source(CheckpointSource source) { m_checkpoint_source = source; }
  void set_disc_identity_source(const char* (*source)()) { m_disc_identity = source; }
  // Playback: the card copy folder (empty when none).
  const std::string& card_copy_folder() const { return m_card_copy; }
  // Recording: the ENV text gathered at set-up.
  const std::string& environment_text() const { return m_env_text; }

 private:
  struct ListEvent {
    std::uint8_t type;
    std::uint32_t frame;
    const std::uint8_t* payload;
  };
  struct List {
    std::vector<ListEvent> events;
    std::size_t at = 0;
  };
  void start_recording();
  bool start_playback(const char* path);
  void apply_env_text(const Bytes& env);
  int restore_cards(const Bytes* card);
  void set_status(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool poll_matches(List& list, bool& warned, const char* what, const std::uint8_t*& payload);
  void compare_checkpoint(const Checkpoint& live);

  State m_state = State::kOff;
  std::uint64_t m_game_thread = 0;
  std::uint32_t m_counter = 0;
  char m_status[160] = "Recording off";
  std::mutex m_lock;
  CheckpointSource m_checkpoint_source = nullptr;
  const char* (*m_disc_identity)() = nullptr;

  // Recording; the buffer and `m_stopped` guarded by m_lock.
  std::vector<std::uint8_t> m_events;
  bool m_stopped = false;
  std::uint8_t m_last_pads[48] = {};
  bool m_have_pads = false;
  QolRecord m_last_qol{};
  bool m_have_qol = false;
  std::string m_env_text;
  std::string m_info_base;
  std::vector<std::uint8_t> m_card;

  // Playback.
  Contents m_contents;
  List m_pads, m_seeds, m_loader, m_movie, m_checkpoints, m_qol;
  std::uint32_t m_last_frame = 0;
  bool m_end_reported = false;
  int m_compared = 0, m_differing = 0;
  bool m_loader_warned = false, m_movie_warned = false;
  std::string m_card_copy;  // a private folder this process made (mode 0700)
  QolRecord m_current_qol{};
  bool m_have_current_qol = false;
};

}  // namespace port::replay
