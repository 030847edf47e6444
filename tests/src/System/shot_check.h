// A window shot checked against a flat-coloured camera-facing quad, as the run tests place it from
// the view the move trace logs for the frame the shot shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/src/System/game_process.h"

namespace game_process {

// In the shot of program frame `shot`, projected from the view logged for the frame it shows, the
// flat colour of a camera-facing quad of `half` standing at (x, y, z): at its middle and about it.
inline void expect_quad_in_shot(const GameProcess& game, const ScratchDir& dir, int shot, double x, double y, double z,
                                double half, const std::array<std::uint8_t, 4>& c) {
  const std::string err = game.err();
  const std::string out = game.out();
  const int shown = camera::ShotStates(out, err).state(shot);
  SCOPED_TRACE("shot " + std::to_string(shot) + " of frame " + std::to_string(shown));
  ASSERT_GE(shown, 0) << "no frame logged for the shot";
  camera::View view{};
  ASSERT_TRUE(camera::view_at_shot(out, shown, view));
  Picture p;
  ASSERT_TRUE(read_bmp(dir / ("shot_" + std::to_string(shot) + ".bmp"), p));
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{0.3, 0.3}, std::pair{-0.3, -0.3}, std::pair{0.3, -0.3},
                               std::pair{-0.3, 0.3}}) {
    const camera::FramePoint q = camera::project(view, x + dx * half, y + half * (1.0 + dy), z);
    const std::uint8_t* px = at_frame(p, q.column, q.row);
    EXPECT_TRUE(near(px, c[0], c[1], c[2], 3)) << "at " << q.column << ", " << q.row << ": " << int(px[0]) << ","
                                               << int(px[1]) << "," << int(px[2]);
  }
}

}  // namespace game_process
