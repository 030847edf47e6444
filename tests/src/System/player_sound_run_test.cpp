// The real kvr_port on the synthetic game disc with an audio data set whose voice category holds a
// record for every index: the title player teleported onto the disc's damaging square cries out,
// and the audio interface's start log (KVR_PORT_AUDIO_LOG) shows the pain voice reaching it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"
#include "tests/src/System/game_process.h"
#include "tools/fixtures/audio/interface_fixtures.h"
#include "tools/fixtures/audio/seq_asm.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/map/hazard_writer.h"

namespace {

using platform::test::ScratchDir;
using namespace game_process;
namespace audio = fixtures::audio;

// Plain records for the 1024 indexes of the voices' category 7, one waiting music sequence.
kvr::fixtures::GameDiscOptions voiceDisc() {
  audio::InfoTableSpec info;
  audio::InfoRecordSpec plain;
  plain.priority = 50;
  info.groups[7].assign(1024, plain);
  info.groups[16] = {plain};
  audio::SeqAsm music;
  music.label("wait").wait(100).jump("wait");
  const audio::Bytes code = music.finish();
  audio::AllocationRow row{};
  row[7] = {2, 2};
  const audio::Bytes init =
      audio::aaf({{1, {{audio::info_table(info)}}, {}},
                  {4, {{audio::archive_header("seqdata.arc", {{0, static_cast<std::uint32_t>(code.size()), -1}})}}, {}},
                  {6, {{audio::allocation_table({row})}}, {}}});
  kvr::fixtures::GameDiscOptions options;
  options.extraFiles = {{"AudioRes/rSound.aaf", init}, {"AudioRes/Seqs/seqdata.arc", code}};
  options.bootSoundData = init;
  return options;
}

TEST(PlayerSoundRun, ThePainVoiceOnTheDamagingFloorReachesTheAudioInterface) {
  ScratchDir dir;
  const std::string disc = dir / "disc.iso";
  ::fixtures::disc::write_file(disc, ::fixtures::disc::make_plain_disc(kvr::fixtures::game_disc_layout(voiceDisc())).bytes);
  const auto& square = kvr::fixtures::kTitleDamageFloor;
  const int x = static_cast<int>((square.x0 + square.x1) / 2.0f);
  GameProcess game(dir,
                   {"KVR_PORT_NULLGFX=1", "KVR_PORT_TRACE=1", "KVR_PORT_AUDIO_LOG=1",
                    "KVR_PORT_DEBUG_CALL=tp" + std::to_string(x) + ";0;-1000@800"},
                   disc);
  // Thrown back from the front on the ground (type 1): voice 30771, or its variant 30748.
  ASSERT_TRUE(game.wait_for("| ruvio act 00020462 hp 7 |")) << game.both();
  const std::string err = game.err();
  const bool heard = err.find("[port] ZSI start 00007833 ") != std::string::npos ||
                     err.find("[port] ZSI start 0000781c ") != std::string::npos;
  EXPECT_TRUE(heard) << game.both();
}

}  // namespace
