// Replay: the file's bytes, its refusals, and recording and playing back a run of a small fake
// game whose state follows the pads.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zstd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "nimbus/input/pad_types.h"
#include "port/replay.h"
#include "port/replay_file.h"
#include "tests/port/diag/death_test_log.h"
#include "tests/platform/test_support.h"
#include "tools/fixtures/zstd_frames.h"

namespace {

using namespace port::replay;
using platform::test::ScopedEnv;
using platform::test::ScratchDir;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

using ByteList = std::vector<std::uint8_t>;

// Takes ints so that a list can mix values above 127, characters and event types without casts.
ByteList bytes(std::initializer_list<int> values) {
  ByteList out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// The stream is a temporary, closed at the end of the statement, so the file is complete when a
// caller opens it next.
void write_file_bytes(const std::string& path, const ByteList& data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Uses EXPECT because a function that returns a value cannot hold an ASSERT; after a failure the
// caller goes on with whatever the image holds.
ByteList image_of(const ByteList& payload) {
  ByteList image;
  EXPECT_TRUE(compress_image(payload, image));
  return image;
}

// A section is a tag of four characters, the body's size as a little-endian 32-bit number, then
// the body. The tag must have at least four characters, as exactly four are copied: "CARD" with 16
// bytes begins 'C' 'A' 'R' 'D' 16 0 0 0.
ByteList section(const char* tag, const ByteList& body) {
  ByteList out(tag, tag + 4);
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

ByteList concat(std::initializer_list<ByteList> parts) {
  ByteList out;
  for (const ByteList& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ReplayFile, CardBodySeedEventAndImageBytes) {
  // File count 1, name length 1, the name 'x' (0x78), data size 3 and the data: 4 + 4 + 1 + 4 + 3
  // = 16 bytes, the size the CARD section announces below.
  const ByteList card = card_body({{"x", bytes({0xAA, 0xBB, 0xCC})}});
  EXPECT_THAT(card, ElementsAreArray(bytes({1, 0, 0, 0, 1, 0, 0, 0, 0x78, 3, 0, 0, 0, 0xAA, 0xBB, 0xCC})));
  ByteList events;
  const std::uint8_t seed[4] = {0x78, 0x56, 0x34, 0x12};
  // An event is its type in one byte, the frame number in four, then the payload. No length is
  // stored, so a reader has to know the payload size from the type.
  append_event(events, kEventSeed, 0, seed, 4);
  EXPECT_THAT(events, ElementsAreArray(bytes({2, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12})));

  const ByteList payload = build_payload("info text", "KVR_PORT_BEHAVIOUR=us\n", card, events);
  const ByteList card_section = section("CARD", card);
  EXPECT_THAT(ByteList(card_section.begin(), card_section.begin() + 8), ElementsAreArray(bytes({'C', 'A', 'R', 'D', 16, 0, 0, 0})));
  EXPECT_NE(std::search(payload.begin(), payload.end(), card_section.begin(), card_section.end()), payload.end());

  const ByteList image = image_of(payload);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 8), "KVRRPLY1");
  // Both zstd calls start behind the 8 bytes of the magic. The reader refuses a frame that does
  // not announce its size, and one that has bytes after it, so the writer must meet both
  // conditions.
  EXPECT_EQ(ZSTD_getFrameContentSize(image.data() + 8, image.size() - 8), payload.size()) << "size in the frame header";
  EXPECT_EQ(ZSTD_findFrameCompressedSize(image.data() + 8, image.size() - 8), image.size() - 8) << "exactly one frame";

  Contents contents;
  ASSERT_EQ(read_image(image.data(), image.size(), contents), ReadResult::kOk) << contents.detail;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(contents.info.data), contents.info.size), "info text");
  const std::vector<Event> read = parse_events(contents.events);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].type, kEventSeed);
  // The payload bytes 78 56 34 12 are read with the lowest byte first, on any host.
  EXPECT_EQ(read_u32(read[0].payload), 0x12345678u);
  const std::vector<CardEntry> files = parse_card(contents.card);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "x");
  EXPECT_EQ(files[0].data.size, 3u);
}

TEST(ReplayFile, RefusesWhatIsNoReplay) {
  ByteList streamed(8);
  std::memcpy(streamed.data(), kMagic, 8);
  {
    // A frame written without its size in the header.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // Leaves the content size out of the frame header. The payload is a well-formed empty EVNT
    // section, so the missing size is what the reader has to object to.
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    ByteList out(256);
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    const char text[] = "EVNT\0\0\0\0";
    ZSTD_inBuffer i{text, 8, 0};
    // ZSTD_e_end closes the frame; 256 bytes are ample for 8 bytes of input, so one call finishes
    // it, and o.pos tells how many bytes were written.
    ZSTD_compressStream2(context, &o, &i, ZSTD_e_end);
    ZSTD_freeCCtx(context);
    streamed.insert(streamed.end(), out.begin(), out.begin() + static_cast<long>(o.pos));
  }
  struct Case {
    const char* what;
    ByteList image;
    ReadResult result;
  };
  const ByteList events = section("EVNT", {});
  ByteList bad_magic = image_of(events);
  ByteList truncated = image_of(concat({events, ByteList(500, 7)}));
  // The frame ends in a checksum of 4 bytes, so losing 3 leaves the header and its size intact but
  // the frame incomplete. That is found while unpacking, hence kUnusable and not kDamaged.
  truncated.resize(truncated.size() - 3);
  bad_magic[7] = '2';
  const ByteList magic(kMagic, kMagic + 8);
  // kNotReplay stands for a wrong magic or nothing behind it, kDamaged for a frame whose header is
  // unreadable, lacks the size or announces more than its blocks can hold. kUnusable covers what
  // shows up later: a frame that does not unpack cleanly, bytes after it, or a payload without an
  // EVNT section.
  const Case cases[] = {
      {"the magic alone", ByteList(kMagic, kMagic + 8), ReadResult::kNotReplay},
      // 25 bytes whose header claims 2 GiB: its one block repeats a byte 0 times.
      {"2 GiB claimed by 17 bytes", concat({magic, kvr::fixtures::repeated_byte_frame(0x80000000u, 0)}),
       ReadResult::kDamaged},
      {"one byte more claimed than the blocks hold",
       concat({magic, kvr::fixtures::repeated_byte_frame(300001, 300000)}), ReadResult::kDamaged},
      {"the frame followed by other bytes", concat({image_of(events), bytes({0})}), ReadResult::kUnusable},
      {"another magic", bad_magic, ReadResult::kNotReplay},
      {"no size in the frame", streamed, ReadResult::kDamaged},
      {"garbage after the magic", concat({ByteList(kMagic, kMagic + 8), ByteList(16, 0xEE)}), ReadResult::kDamaged},
      {"only an INFO section", image_of(section("INFO", bytes({'h', 'i'}))), ReadResult::kUnusable},
      {"a payload of 4 bytes", image_of(bytes({1, 2, 3, 4})), ReadResult::kUnusable},
      {"truncated frame", truncated, ReadResult::kUnusable},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so the detail checked below cannot be left over from the case before.
    Contents contents;
    EXPECT_EQ(read_image(c.image.data(), c.image.size(), contents), c.result) << c.what;
    EXPECT_FALSE(contents.detail.empty()) << c.what;
  }
  Contents claim;
  const ByteList probe = concat({magic, kvr::fixtures::repeated_byte_frame(0x80000000u, 0)});
  // 8 bytes of magic and a frame of 17.
  ASSERT_EQ(probe.size(), 25u);
  read_image(probe.data(), probe.size(), claim);
  EXPECT_EQ(claim.detail, "the compressed frame announces 2147483648 bytes, but its blocks hold at most 0");
  // The claim is checked against the blocks before memory is set aside; otherwise these 25 bytes
  // would make the reader ask for 2 GiB.
  EXPECT_EQ(claim.payload.capacity(), 0u) << "nothing is reserved for a size the frame cannot hold";

  Contents contents;
  // The section header takes 8 bytes and the filler 5000, so the frame honestly announces 5008.
  // Here the caller's limit of 4096 is the reason for the refusal, not a false size.
  const ByteList big = image_of(concat({events, ByteList(5000, 1)}));
  EXPECT_EQ(read_image(big.data(), big.size(), contents, 4096), ReadResult::kDamaged);
  EXPECT_EQ(contents.detail, "the compressed frame announces 5008 bytes, more than the limit of 4096");
}

// The frame carries zstd's checksum, so a byte changed on the way is refused rather than played as
// other input; files written before it was added (no checksum) still read.
TEST(ReplayFile, TheChecksumRefusesChangedBytesAndOlderFilesStillRead) {
  // Noise does not compress: the card's bytes are stored as they are, where a change is visible
  // only to the checksum.
  ByteList noise(4000);
  std::uint32_t x = 12345;
  // A linear congruential generator with a fixed start, so every run tests the same bytes.
  // Unsigned arithmetic wraps by definition, and bits 16 to 23 are taken because the lowest bits
  // of such a generator repeat after a few steps.
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  ByteList events;
  const std::uint8_t one = 1;
  append_event(events, kEventLoader, 3, &one, 1);
  const ByteList payload = build_payload("i", "", card_body({{"card", noise}}), events);
  const ByteList image = image_of(payload);
  ASSERT_GT(image.size(), 12u);
  // Byte 12 follows the 8 bytes of our magic and the 4 of zstd's: it is the frame header
  // descriptor, whose bit 2 tells that a checksum follows the blocks.
  EXPECT_EQ(image[12] & 0x04, 0x04) << "the frame header's checksum flag";

  ByteList changed = image;
  // Looks for 16 bytes from the middle of the noise in the compressed image. If they had been
  // compressed, the search would return the end, and the assertion below stops the test before
  // changed[at] is touched.
  const auto at = static_cast<std::size_t>(std::search(changed.begin(), changed.end(), noise.begin() + 2000,
                                                       noise.begin() + 2016) - changed.begin());
  ASSERT_LT(at, changed.size()) << "the card's bytes are stored in the frame";
  // One flipped bit in stored data changes neither a length nor a block header, so the frame still
  // unpacks to the right size.
  changed[at] ^= 0x01;
  Contents contents;
  EXPECT_EQ(read_image(changed.data(), changed.size(), contents), ReadResult::kUnusable);
  EXPECT_THAT(contents.detail, HasSubstr("checksum"));

  ByteList older(kMagic, kMagic + 8);
  older.resize(8 + ZSTD_compressBound(payload.size()));
  // The simple call writes the content size, which the reader insists on, but no checksum.
  // ZSTD_compressBound gives room for the worst case, and the buffer is then cut to the n bytes
  // really used.
  const std::size_t n = ZSTD_compress(older.data() + 8, older.size() - 8, payload.data(), payload.size(), 9);
  ASSERT_FALSE(ZSTD_isError(n));
  older.resize(8 + n);
  ASSERT_EQ(older[12] & 0x04, 0) << "written without a checksum";
  // The same Contents just took a refusal: read_image has to fill it anew, with nothing left of
  // the earlier result.
  ASSERT_EQ(read_image(older.data(), older.size(), contents), ReadResult::kOk) << contents.detail;
  ASSERT_EQ(parse_card(contents.card).size(), 1u);
  EXPECT_EQ(parse_card(contents.card)[0].data.size, noise.size());
}

TEST(ReplayFile, SectionsInAnyOrderAndTruncatedParts) {
  const ByteList card = card_body({{"a", bytes({1})}, {"b", bytes({2})}});
  ByteList events;
  const std::uint8_t one = 1;
  append_event(events, kEventLoader, 3, &one, 1);
  // Unknown tag first, EVNT before INFO, a stale EVNT replaced by the later one.
  const ByteList payload = concat({section("XTRA", bytes({9, 9})), section("EVNT", bytes({})), section("EVNT", events),
                                   section("CARD", card), section("INFO", bytes({'i'}))});
  const ByteList image = image_of(payload);
  Contents contents;
  ASSERT_EQ(read_image(image.data(), image.size(), contents), ReadResult::kOk);
  // One event shows that the later EVNT section won: the first one has an empty body and would
  // give none.
  EXPECT_EQ(parse_events(contents.events).size(), 1u);
  EXPECT_EQ(parse_card(contents.card).size(), 2u);
  EXPECT_EQ(contents.info.size, 1u);

  // A section running past the end ends the walk; the ones before it count.
  ByteList cut = concat({section("EVNT", events), section("CARD", card)});
  // The CARD section now announces one byte more than is left. The image still reads as kOk,
  // because the EVNT section before it is whole, and has_card tells the caller that there is no
  // card to restore.
  cut.resize(cut.size() - 1);
  const ByteList cut_image = image_of(cut);
  ASSERT_EQ(read_image(cut_image.data(), cut_image.size(), contents), ReadResult::kOk);
  EXPECT_FALSE(contents.has_card);

  struct EventCase {
    const char* what;
    ByteList body;
    std::size_t count;
  };
  // Parsing stops at the first entry it cannot read and keeps those before it. After the unknown
  // type 8 a good entry follows, but without a known payload size its start cannot be found. The
  // truncated seed has its 5 header bytes and 2 of its 4 payload bytes.
  const EventCase event_cases[] = {
      {"unknown type ends the stream", concat({events, bytes({8, 0, 0, 0, 0}), events}), 1},
      {"truncated entry", concat({events, bytes({kEventSeed, 0, 0, 0, 0, 1, 2})}), 1},
      {"fewer than 5 bytes left", concat({events, bytes({kEventLoader, 0, 0})}), 1},
      {"two entries", concat({events, events}), 2},
  };
  for (const EventCase& c : event_cases) {
    EXPECT_EQ(parse_events({c.body.data(), c.body.size()}).size(), c.count) << c.what;
  }

  struct CardCase {
    const char* what;
    ByteList body;
    std::size_t count;
  };
  // One card file: name length, name, data size and that many bytes of 0x5A. The name's length is
  // taken from the string, so a NUL inside it goes into the entry as well.
  auto entry = [](const std::string& name, std::size_t data) {
    ByteList out;
    put_u32(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    put_u32(out, static_cast<std::uint32_t>(data));
    out.insert(out.end(), data, 0x5A);
    return out;
  };
  // Works on a copy: the entry still announces 9 bytes of data but holds 8.
  auto drop_last = [](ByteList b) {
    b.pop_back();
    return b;
  };
  // The count is given apart from the entries, so that a case can make the two disagree.
  auto with_count = [](std::uint32_t n, const ByteList& entries) {
    ByteList out;
    put_u32(out, n);
    out.insert(out.end(), entries.begin(), entries.end());
    return out;
  };
  // A good entry "a" stands before each bad one, so a count of 1 means that the parser kept it and
  // stopped there. In the case with "../b" a good "c" follows and must not be read either. The
  // names become file names in the card folder, which is why separators, a colon, "..", a NUL and
  // an empty name are refused.
  const CardCase card_cases[] = {
      {"no files", with_count(0, {}), 0},
      {"count below the entries", with_count(1, concat({entry("a", 1), entry("b", 1)})), 1},
      {"name with a slash", with_count(3, concat({entry("a", 1), entry("../b", 1), entry("c", 1)})), 1},
      {"name with a backslash", with_count(2, concat({entry("a", 1), entry("x\\y", 1)})), 1},
      {"name with a colon", with_count(2, concat({entry("a", 1), entry("c:x", 1)})), 1},
      {"name ..", with_count(2, concat({entry("a", 1), entry("..", 1)})), 1},
      {"empty name", with_count(2, concat({entry("a", 1), entry("", 1)})), 1},
      {"name with a NUL", with_count(2, concat({entry("a", 1), entry(std::string("b\0c", 3), 1)})), 1},
      {"data past the end", with_count(2, concat({entry("a", 1), drop_last(entry("b", 9))})), 1},
      {"huge name length", with_count(2, concat({entry("a", 1), bytes({0xFF, 0xFF, 0xFF, 0xFF})})), 1},
  };
  for (const CardCase& c : card_cases) {
    EXPECT_EQ(parse_card({c.body.data(), c.body.size()}).size(), c.count) << c.what;
  }
}

// ---- Recording and playback ------------------------------------------------------------------

// A fake game: the player moves with port 1's stick, its status is the buttons; it is in a stage
// from frame 100 on. `drift` makes a second run depart from the first.
struct FakeGame {
  float x = 0, z = 0;
  std::uint32_t status = 0;
  std::uint32_t frame = 0;
  float drift = 0;
  // Reads port 1 alone. The drift goes into x and nothing else, so a drifting run shows the same z
  // and status as the recorded one and differs in x and in the hash made from x.
  void step(const PADStatusRecord* pads) {
    x += 0.5f * static_cast<float>(pads[0].stickX) + drift;
    z += 0.25f * static_cast<float>(pads[0].stickY);
    status = pads[0].button;
    ++frame;
  }
};
// Global because FakeCheckpoint gets no game as an argument. Each run has to reset it before its
// first frame, or the checkpoints would start from the end of the run before.
FakeGame g_game;
bool FakeCheckpoint(Checkpoint& out) {
  // No checkpoint outside a stage: the one due at frame 0 is left out, and the first that counts
  // is at frame 120.
  if (g_game.frame < 100) return false;
  out.x = g_game.x;
  out.y = 1.0f;
  out.z = g_game.z;
  out.status = g_game.status;
  // The bytes of x stand in for the actors; the camera is the bare start value of the hash and so
  // never differs.
  out.actors = fnv1a(&g_game.x, sizeof g_game.x);
  out.camera = kFnvStart;
  return true;
}

// The pads a player gave at each frame: changes every 37 frames.
void scripted_pads(std::uint32_t frame, PADStatusRecord* pads) {
  // Whole records, padding too: the playback compares them as bytes, and a compiler may leave the
  // padding of PADStatusRecord{} unset.
  std::memset(pads, 0, 4 * sizeof *pads);
  // stickX goes through -40, -20, 0, 20, 40 and stickY through 0, 10, 20, while A is held in every
  // second span. In frames 0 to 36 the unsigned 0 - 40 wraps around, and the cast to eight bits
  // brings it back to -40.
  pads[0].stickX = static_cast<std::int8_t>((frame / 37) % 5 * 20 - 40);
  pads[0].stickY = static_cast<std::int8_t>((frame / 37) % 3 * 10);
  pads[0].button = static_cast<std::uint16_t>((frame / 37) % 2 != 0 ? PAD_BUTTON_A : 0);
  pads[1].err = PAD_ERR_NO_CONTROLLER;
  pads[0].extButtons = 0x55;  // not part of the recording
}

class ReplayRun : public diag_test::DeathTestLog {
 protected:
  // Frame numbers run from 0 to 360, so the extra frame is what makes the checkpoint at 360 part
  // of the recording.
  static constexpr std::uint32_t kFrames = 361;  // checkpoints at 120, 240, 360

  // Records kFrames frames of the scripted player, with a loader poll after each frame's pads
  // (recorded at the next frame's number); returns the saved file.
  std::string record_run(bool polls = true, port::QolRecord (*qol)(std::uint32_t frame) = nullptr) {
    // With no replay file named, the recorder is free to record. The warp is set so that the
    // recording has a variable to carry: play_run checks that the player sets it again.
    ScopedEnv replay("KVR_PORT_REPLAY", std::nullopt);
    ScopedEnv record("KVR_PORT_RECORD", "1");
    ScopedEnv user("KVR_PORT_USER_DIR", path("user"));
    ScopedEnv warp("KVR_PORT_WARP", "2:1");
    std::filesystem::create_directories(path("user") + "/USA/Card A");
    // Five known bytes that play_run looks for in the player's copy of the card.
    write_file_bytes(path("user") + "/USA/Card A/save.kxi", bytes({1, 2, 3, 4, 5}));
    g_game = FakeGame{};
    Replay recorder;
    // The setting is off; KVR_PORT_RECORD alone turns the recording on.
    recorder.start(false);
    recorder.set_checkpoint_source(FakeCheckpoint);
    EXPECT_EQ(recorder.state(), State::kRecording);
    EXPECT_EQ(recorder.environment_text(), "KVR_PORT_WARP=2:1\n");
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      PADStatusRecord pads[4];
      scripted_pads(f, pads);
      if (qol != nullptr) {
        // The controller read fixes the frame's options before the replay's frame check.
        port::QolRecord r = qol(f);
        recorder.exchange_qol(&r);
      }
      // Runs before the step, so the checkpoint of frame 120 shows the game after 120 steps.
      // play_run keeps the same order; checking after the step there would compare states one
      // frame apart.
      recorder.frame_check(pads);
      // True at frames 49, 99 and so on up to 349: answers that playback has to give back at the
      // same polls.
      if (polls) recorder.thread_has_ended(f % 50 == 49);
      g_game.step(pads);
    }
    std::filesystem::create_directories(path("saved"));
    EXPECT_TRUE(recorder.write_file("test", path("saved").c_str()));
    EXPECT_THAT(recorder.status_text(), testing::StartsWith("Saved kvr_replay_"));
    // Returns the first entry found, so a caller that needs one particular recording must have no
    // older one in the folder.
    for (const auto& e : std::filesystem::directory_iterator(path("saved"))) return e.path().string();
    return {};
  }

  // Plays `file` with the live pads all idle; returns the frames whose pads differed from the
  // scripted ones.
  int play_run(const std::string& file, float drift) {
    ScopedEnv replay("KVR_PORT_REPLAY", file);
    // These variables are unset so that whatever the checks below find in them was put there by
    // the player.
    ScopedEnv user("KVR_PORT_USER_DIR", std::nullopt);
    ScopedEnv behaviour("KVR_PORT_BEHAVIOUR", std::nullopt);
    ScopedEnv no_pads("KVR_PORT_NO_PADS", std::nullopt);
    ScopedEnv warp("KVR_PORT_WARP", std::nullopt);
    g_game = FakeGame{};
    g_game.drift = drift;
    Replay player;
    // The recording setting is on, but a replay file goes before it: the state is kPlaying.
    player.start(true);
    player.set_checkpoint_source(FakeCheckpoint);
    EXPECT_EQ(player.state(), State::kPlaying);
    EXPECT_STREQ(std::getenv("KVR_PORT_WARP"), "2:1");
    EXPECT_STREQ(std::getenv("KVR_PORT_NO_PADS"), "1");
    const std::string cards = player.card_copy_folder() + "/USA/Card A";
    EXPECT_EQ(std::getenv("KVR_PORT_USER_DIR"), player.card_copy_folder());
    EXPECT_EQ(diag_test::read_file(cards + "/save.kxi"), std::string("\1\2\3\4\5"));
    int differing = 0;
    // Five frames beyond the end: the player has to cope with a game that simply runs on.
    for (std::uint32_t f = 0; f < kFrames + 5; ++f) {
      PADStatusRecord pads[4] = {};
      player.frame_check(pads);
      PADStatusRecord expected[4];
      // After the last recorded frame its pads stay in force: stickX 40, stickY 0 and A held, as
      // 360 / 37 is 9. The idle live pads do not come back.
      scripted_pads(std::min(f, kFrames - 1), expected);
      // The recording leaves extButtons out, so the 0x55 of the scripted pads comes back as 0.
      expected[0].extButtons = 0;
      differing += std::memcmp(pads, expected, sizeof pads) != 0 ? 1 : 0;
      // The live answer passed in is false, so each true comes from the recording; past its end
      // the live answer goes through.
      EXPECT_EQ(player.thread_has_ended(false), f < kFrames && f % 50 == 49) << "frame " << f;
      // Steps with the pads the player filled in, so that the state at the next checkpoint follows
      // from the recording.
      g_game.step(pads);
    }
    return differing;
  }
};

TEST_F(ReplayRun, PlaybackReproducesThePadsAndTheCheckpoints) {
  const std::string file = record_run();
  ASSERT_FALSE(file.empty());
  // The player reports on stderr, so the capture has to start before play_run and end before the
  // texts are checked.
  testing::internal::CaptureStderr();
  const int differing = play_run(file, 0);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(differing, 0);
  EXPECT_THAT(printed, HasSubstr("[port] replay: recorded "));
  EXPECT_THAT(printed, HasSubstr("\nsaved because: test\ngame frames: 361\ndisc: \n"));
  EXPECT_THAT(printed, HasSubstr("[port] replay: KVR_PORT_WARP=2:1\n"));
  // The counts follow from record_run: one loader poll for each of the 361 frames, checkpoints at
  // 120, 240 and 360, and one card file.
  EXPECT_THAT(printed, testing::MatchesRegex(".*\\[port\\] replay: .*kvr_replay_[0-9_]+\\.bin: [0-9]+ pad changes, 361 "
                                             "loader answers, 0 movie answers, 3 checkpoints, 361 frames; card \\(1 "
                                             "file\\(s\\)\\) restored to .*/USA/Card A\n.*"));
  EXPECT_THAT(printed, HasSubstr("[port] replay: end of the recording at game frame 361 (retrace 0); 0 of 3 "
                                 "checkpoints differ\n"));
  EXPECT_THAT(printed, Not(HasSubstr("diverging")));
}

// A save that runs out of disk leaves no file that cannot be played, and says why.
TEST_F(ReplayRun, ASaveOntoAFullDiskLeavesNothingAndSaysWhy) {
  // The full disk is played by a file size limit of 64 bytes, set in the child process so that the
  // parent keeps its own. Going over it would raise SIGXFSZ and end the child; with the signal
  // ignored, the write fails with "File too large" instead.
  const std::string folder = path("full");
  // The exit code tells which check failed: 1 when write_file claims success, 2 when something is
  // left in the folder, 3 when the message is not the expected one, and 9 when the pipe could not
  // be set up.
  EXPECT_EXIT(
      {
        ScopedEnv replay("KVR_PORT_REPLAY", std::nullopt);
        ScopedEnv record("KVR_PORT_RECORD", "1");
        ScopedEnv user("KVR_PORT_USER_DIR", path("user"));
        g_game = FakeGame{};
        Replay recorder;
        recorder.start(false);
        recorder.set_checkpoint_source(FakeCheckpoint);
        for (std::uint32_t f = 0; f < kFrames; ++f) {
          PADStatusRecord pads[4];
          scripted_pads(f, pads);
          recorder.frame_check(pads);
          g_game.step(pads);
        }
        std::filesystem::create_directories(folder);
        // The death test's own output is a file the limit would cut too: read the message from a pipe.
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0 || dup2(pipe_ends[1], 2) < 0) std::exit(9);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        small.rlim_cur = small.rlim_max = 64;
        setrlimit(RLIMIT_FSIZE, &small);
        const bool saved = recorder.write_file("test", folder.c_str());
        char text[4096] = {};
        fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
        const ssize_t n = read(pipe_ends[0], text, sizeof text - 1);
        const std::string printed(text, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (saved) std::exit(1);
        if (!std::filesystem::is_empty(folder)) std::exit(2);
        std::exit(printed.find(".bin (File too large); nothing was kept") != std::string::npos ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// The options a player changed while recording: infinite lives for a while, then the fast text,
// and skipping the intro for one frame.
port::QolRecord recorded_options(std::uint32_t frame) {
  // Starts zeroed, since the tests compare whole records with memcmp. The spans overlap on
  // purpose: frames 120 to 199 have both flag 0x40 and the fast text, and at 200 the flag goes
  // while the text stays. Flag 0x01 is there for frame 300 alone.
  port::QolRecord r{};
  r.camera_speed_half = 50;
  r.game_speed = 1;
  if (frame >= 50 && frame < 200) r.flags |= 0x40;
  if (frame >= 120) r.text_speed = 2;
  if (frame == 300) r.flags |= 0x01;
  return r;
}

TEST_F(ReplayRun, EachFramesOptionsComeBackWhateverTheLiveSettings) {
  const std::string file = record_run(true, recorded_options);
  ASSERT_FALSE(file.empty());
  testing::internal::CaptureStderr();
  ScopedEnv replay("KVR_PORT_REPLAY", file);
  ScopedEnv user("KVR_PORT_USER_DIR", std::nullopt);
  Replay player;
  player.start(true);
  ASSERT_EQ(player.state(), State::kPlaying);
  port::QolRecord first{};
  // Asked before the first frame: the options of frame 0 must be known as soon as the player has
  // started.
  player.current_qol(&first);
  const port::QolRecord at_start = recorded_options(0);
  EXPECT_EQ(std::memcmp(&first, &at_start, sizeof first), 0);
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    // The viewer's own settings, toggled on other frames: never what the game gets.
    port::QolRecord live{};
    live.flags = f % 7 == 0 ? 0xFF : 0x00;
    live.text_speed = 1;
    live.camera_speed_half = 100;
    live.game_speed = 4;
    // Called before frame_check, as in record_run, because the options of frame f are fixed ahead
    // of its pads. The live record goes in and the recorded one comes back in its place.
    player.exchange_qol(&live);
    const port::QolRecord want = recorded_options(f);
    EXPECT_EQ(std::memcmp(&live, &want, sizeof live), 0) << "frame " << f;
    PADStatusRecord pads[4] = {};
    player.frame_check(pads);
    player.thread_has_ended(false);
  }
  // Ends the capture and drops the text; googletest allows one capture of stderr at a time.
  testing::internal::GetCapturedStderr();
}

// A file may hold option values no settings can give: each takes its default, the rest stays.
TEST_F(ReplayRun, OptionValuesNoSettingCanGiveTakeTheirDefaults) {
  // The rows sit on the edges of the ranges: text speed up to 2, camera 25 to 100, game speed 1, 2
  // or 4, zoom 0 or 75 to 150. The third row is just outside all four and gives 0, 50, 1, 0. In
  // the sixth row the text speed 2 stays while its neighbours fall back, so each value is judged
  // by itself.
  static const struct {
    std::uint8_t text, camera, speed, zoom;
    std::uint8_t want_text, want_camera, want_speed, want_zoom;
  } kCases[] = {{2, 25, 4, 75, 2, 25, 4, 75},      {1, 100, 2, 150, 1, 100, 2, 150}, {3, 24, 0, 74, 0, 50, 1, 0},
                {255, 101, 3, 151, 0, 50, 1, 0},   {0, 255, 255, 255, 0, 50, 1, 0},  {2, 0, 8, 1, 2, 50, 1, 0},
                {2, 50, 1, 80, 2, 50, 1, 80},      {2, 50, 1, 0, 2, 50, 1, 0}};
  // Static because record_run takes a plain function pointer: a lambda that captures does not
  // convert to one, while static variables can be used without a capture.
  static std::size_t c = 0;
  for (c = 0; c < std::size(kCases); ++c) {
    const std::string file = record_run(false, [](std::uint32_t) {
      port::QolRecord r{};
      // The flags pass unchanged, whichever bits are set, while the reserved bytes filled with
      // 0x77 below have to come back as 0.
      r.flags = 0xA5;
      r.text_speed = kCases[c].text;
      r.camera_speed_half = kCases[c].camera;
      r.game_speed = kCases[c].speed;
      r.free_camera_zoom = kCases[c].zoom;
      std::memset(r.reserved, 0x77, sizeof r.reserved);
      return r;
    });
    ASSERT_FALSE(file.empty());
    testing::internal::CaptureStderr();
    ScopedEnv replay("KVR_PORT_REPLAY", file);
    ScopedEnv user("KVR_PORT_USER_DIR", std::nullopt);
    Replay player;
    player.start(true);
    port::QolRecord first{}, live{};
    // Both ways to the options are tried: the record known at the start and the one handed out for
    // the first frame.
    player.current_qol(&first);
    player.exchange_qol(&live);
    testing::internal::GetCapturedStderr();
    for (const port::QolRecord& r : {first, live}) {
      EXPECT_EQ(r.flags, 0xA5) << c;
      EXPECT_EQ(r.text_speed, kCases[c].want_text) << c;
      EXPECT_EQ(r.camera_speed_half, kCases[c].want_camera) << c;
      EXPECT_EQ(r.game_speed, kCases[c].want_speed) << c;
      EXPECT_EQ(r.free_camera_zoom, kCases[c].want_zoom) << c;
      for (std::uint8_t b : r.reserved) EXPECT_EQ(b, 0) << c;
    }
    // record_run returns the first file in the folder, so this one has to go before the next case
    // records.
    std::filesystem::remove(file);
  }
}

TEST_F(ReplayRun, ADifferingRunExitsWithOneAndAMatchingOneWithZero) {
  const std::string file = record_run();
  // Makes the player end the process when the recording ends, with 1 if a checkpoint differed and
  // 0 if none did. The calls of play_run below therefore never return in the child.
  ScopedEnv exit_at_end("KVR_PORT_REPLAY_EXIT", "1");
  // 0.125 a frame has moved x by 15 at frame 120 and by more later, so all three checkpoints
  // differ.
  EXPECT_EXIT(play_run(file, 0.125f), testing::ExitedWithCode(1),
              "checkpoint frame 120 DIFFERS: recorded ruvio .* now .*\n.*end of the recording at game frame 361 "
              "\\(retrace 0\\); 3 of 3 checkpoints differ");
  EXPECT_EXIT(play_run(file, 0), testing::ExitedWithCode(0), "0 of 3 checkpoints differ");
}

// Without polls the last recorded event is the checkpoint at frame 360, where the recording ends:
// it counts before the exit.
TEST_F(ReplayRun, TheCheckpointAtTheLastFrameIsComparedBeforeTheExit) {
  // With polls the last event would be the answer given after frame 360's pads, recorded at number
  // 361, and the end would come one frame after the checkpoint.
  const std::string file = record_run(false);
  ScopedEnv exit_at_end("KVR_PORT_REPLAY_EXIT", "1");
  EXPECT_EXIT(
      {
        ScopedEnv replay("KVR_PORT_REPLAY", file);
        g_game = FakeGame{};
        Replay player;
        player.start(false);
        player.set_checkpoint_source(FakeCheckpoint);
        for (std::uint32_t f = 0; f < kFrames; ++f) {
          PADStatusRecord pads[4] = {};
          player.frame_check(pads);
          g_game.step(pads);
          // Frames 120 and 240 have been compared by now, so the exit code 1 can come from the
          // checkpoint at 360 alone.
          if (f == 300) g_game.x += 1.0f;  // departs after the second checkpoint
        }
      },
      testing::ExitedWithCode(1), "1 of 3 checkpoints differ");
}

TEST(ReplayEnvironment, OnlyTheWritersVariablesWithSaneValues) {
  ScratchDir dir;
  // The lines taken are BEHAVIOUR, PAL_LANGUAGE, NODRAW and the second THP_SPEED, which counts
  // although an earlier line for the same name was refused and although no newline ends it. The
  // others fail on their name, their value or the lack of an equals sign, without stopping the
  // lines after them.
  const std::string env_text =
      "KVR_PORT_BEHAVIOUR=eu\nLD_PRELOAD=/tmp/evil.so\nKVR_PORT_PAL60=7\nKVR_PORT_PAL_LANGUAGE=3\n"
      "KVR_PORT_THP_SPEED=1.5x\nKVR_PORT_WARP=ok\tno\nno equals sign\nKVR_PORT_NODRAW=1\nKVR_PORT_USER_DIR=/\n"
      "KVR_PORT_THP_SPEED=2.5";
  const std::string file = dir / "env.bin";
  write_file_bytes(file, image_of(build_payload("i", env_text, card_body({}), {})));
  ScopedEnv replay("KVR_PORT_REPLAY", file);
  // Holds the scoped changes until the test ends; as locals of the loop they would be undone after
  // each turn.
  std::vector<std::unique_ptr<ScopedEnv>> keep;
  for (const char* name : {"KVR_PORT_BEHAVIOUR", "LD_PRELOAD", "KVR_PORT_PAL60", "KVR_PORT_PAL_LANGUAGE",
                           "KVR_PORT_THP_SPEED", "KVR_PORT_WARP", "KVR_PORT_NODRAW", "KVR_PORT_USER_DIR",
                           "KVR_PORT_NO_PADS"}) {
    keep.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  }
  testing::internal::CaptureStderr();
  Replay player;
  player.start(false);
  const std::string printed = testing::internal::GetCapturedStderr();
  // A file without any event or card file still plays; what was printed tells why if it does not.
  ASSERT_EQ(player.state(), State::kPlaying) << printed;
  EXPECT_STREQ(std::getenv("KVR_PORT_BEHAVIOUR"), "eu");
  EXPECT_EQ(std::getenv("LD_PRELOAD"), nullptr);
  EXPECT_EQ(std::getenv("KVR_PORT_PAL60"), nullptr);
  EXPECT_STREQ(std::getenv("KVR_PORT_PAL_LANGUAGE"), "3");
  EXPECT_STREQ(std::getenv("KVR_PORT_THP_SPEED"), "2.5");
  EXPECT_EQ(std::getenv("KVR_PORT_WARP"), nullptr);
  EXPECT_STREQ(std::getenv("KVR_PORT_NODRAW"), "1");
  EXPECT_EQ(std::getenv("KVR_PORT_USER_DIR"), player.card_copy_folder()) << "set by the player, not the file";
  EXPECT_THAT(printed, HasSubstr("[port] replay: ENV line \"LD_PRELOAD=/tmp/evil.so\" ignored: a replay sets only "));
  EXPECT_THAT(printed, HasSubstr("[port] replay: ENV line \"KVR_PORT_PAL60=7\" ignored: the value is not 0, 1 or 2\n"));
  EXPECT_THAT(printed, HasSubstr("ENV line \"KVR_PORT_THP_SPEED=1.5x\" ignored: the value is not a decimal number\n"));
  EXPECT_THAT(printed, HasSubstr("ENV line \"KVR_PORT_WARP=ok\tno\" ignored: the value holds a control character\n"));
  EXPECT_THAT(printed, HasSubstr("ENV line \"KVR_PORT_USER_DIR=/\" ignored"));
}

TEST(ReplayCards, TheCopyIsAPrivateFolderAndOnlyItIsRemoved) {
  ScratchDir dir;
  // The player makes its copy below TMPDIR, so the parent folder checked further down is known.
  ScopedEnv tmp("TMPDIR", dir.path());
  const std::string file = dir / "cards.bin";
  write_file_bytes(file, image_of(build_payload("i", "", card_body({{"one.kxi", bytes({7})}, {"two.kxi", {}}}), {})));
  const std::string outside = dir / "outside.txt";
  write_file_bytes(outside, bytes({'k'}));
  ScopedEnv replay("KVR_PORT_REPLAY", file);
  ScopedEnv behaviour("KVR_PORT_BEHAVIOUR", std::nullopt);
  ScopedEnv user("KVR_PORT_USER_DIR", std::nullopt);
  ScopedEnv no_pads("KVR_PORT_NO_PADS", std::nullopt);
  testing::internal::CaptureStderr();
  Replay player;
  player.start(false);
  const std::string printed = testing::internal::GetCapturedStderr();
  const std::string copy = player.card_copy_folder();
  // With an empty folder name the paths built below would begin at the root of the file system, so
  // the test stops here.
  ASSERT_FALSE(copy.empty()) << printed;
  EXPECT_EQ(std::filesystem::path(copy).parent_path(), std::filesystem::path(dir.path()));
  EXPECT_THAT(std::filesystem::path(copy).filename().string(), testing::MatchesRegex("kvr_replay_......"));
  struct stat info {};
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type: the owner has full access and
  // nobody else any.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_THAT(printed, HasSubstr("card (2 file(s)) restored to " + copy + "/USA/Card A\n"));
  // What the run writes into the copy goes with it; links go, never their targets.
  write_file_bytes(copy + "/USA/Card A/new.kxi", bytes({1}));
  // A link out of the copy: a removal that followed it would take outside.txt along, which the
  // last check would notice.
  ASSERT_EQ(symlink(outside.c_str(), (copy + "/USA/Card A/link").c_str()), 0);
  player.remove_card_copy();
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(diag_test::read_file(outside), "k");
}

TEST(ReplaySwitches, RecordingFollowsTheVariableOverTheSetting) {
  struct Case {
    const char* record;
    bool setting;
    State expected;
  };
  // A variable that is set decides alone: "0" and the empty text turn recording off against the
  // setting, and "yes" turns it on. The setting counts when the variable is unset.
  const Case cases[] = {{"0", true, State::kOff},        {"yes", false, State::kRecording}, {"", true, State::kOff},
                        {nullptr, true, State::kRecording}, {nullptr, false, State::kOff}};
  ScratchDir dir;
  ScopedEnv user("KVR_PORT_USER_DIR", dir.path());
  ScopedEnv replay("KVR_PORT_REPLAY", std::nullopt);
  for (const Case& c : cases) {
    ScopedEnv record("KVR_PORT_RECORD", c.record);
    Replay r;
    testing::internal::CaptureStderr();
    r.start(c.setting);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.state(), c.expected) << (c.record ? c.record : "(unset)") << " / " << c.setting;
    EXPECT_STREQ(r.status_text(), c.expected == State::kOff ? "Recording off" : "Recording since boot (F9 saves a replay)");
  }
  // A bad replay file turns recording off as well.
  const std::string file = dir / "bad.bin";
  // The right magic with nothing behind it, 8 bytes where the smallest replay has 16.
  write_file_bytes(file, bytes({'K', 'V', 'R', 'R', 'P', 'L', 'Y', '1'}));
  ScopedEnv bad("KVR_PORT_REPLAY", file);
  ScopedEnv record("KVR_PORT_RECORD", "1");
  Replay r;
  testing::internal::CaptureStderr();
  // Both the variable and the setting ask for a recording, yet the state must end up as kOff: a
  // named file that cannot be read does not fall back to recording.
  r.start(true);
  // Compares the whole text, so any further line printed by start() fails the test as well.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[port] replay: " + file + " is not a replay file\n[port] replay: the file holds 8 bytes, fewer than the "
            "16 of the smallest replay\n");
  EXPECT_EQ(r.state(), State::kOff);
  EXPECT_STREQ(r.status_text(), "Replay file could not be read");
}

}  // namespace
