// The settings menu's pages in the real kvr_port on the synthetic game disc, under Xvfb on the
// software Vulkan device: every page reached, and a row changed, by real key events alone (xdotool)
// and by the virtual controller alone; rows changed by real clicks and keys, saved and applied.
//
// The program's menu trace (KVR_PORT_TRACE=menu) names each page when it is shown; each key waits
// for its line, so the keys go out one at a time. Waits are counted in window shots taken every 30
// program frames, not in seconds.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/port/menu_pages/menu_run.h"

namespace {

using namespace menu_run;

// The pages in navigation order as the trace names them; the Gameplay page (index 5) is drawn by
// the quality-of-life code and has no line.
constexpr const char* kTracedPages[] = {"Display", "Graphics", "Controller", "Keyboard & Mouse", "Audio", "Game", "Debug"};

// Every page in navigation order by a direction, from the page shown; the trace's line of each.
void expect_pages_in_turn(MenuRun& run, const char* down, const char* up) {
  for (int i = 1; i < 7; ++i) {
    const std::size_t from = run.err().size();
    ASSERT_TRUE(run.key(i == 5 ? std::string(down) + " " + down : down));
    ASSERT_TRUE(run.wait_line(std::string("[trace] menu page ") + kTracedPages[i] + "\n", from))
        << "page " << kTracedPages[i] << "\n" << run.game().both();
  }
  for (int i = 5; i >= 0; --i) {
    const std::size_t from = run.err().size();
    ASSERT_TRUE(run.key(i == 4 ? std::string(up) + " " + up : up));
    ASSERT_TRUE(run.wait_line(std::string("[trace] menu page ") + kTracedPages[i] + "\n", from))
        << "page " << kTracedPages[i] << "\n" << run.game().both();
  }
}

TEST(MenuPagesRun, TheKeyboardAloneReachesEveryPage) {
  ScratchDir dir;
  MenuRun run(dir, {}, write_disc(dir));
  ASSERT_TRUE(run.window_ready()) << run.game().both();
  std::size_t from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[port] menu opened", from)) << run.game().both();
  ASSERT_TRUE(run.wait_line("[trace] menu page Display", from)) << run.game().both();
  // The first press puts the cursor on the selected entry; each further one moves it a page.
  ASSERT_TRUE(run.key("Down"));
  run.pause(2);
  expect_pages_in_turn(run, "Down", "Up");

  // Into the Graphics page and down a row: Space switches trilinear filtering on, and the file
  // holds it about a second later.
  from = run.err().size();
  ASSERT_TRUE(run.key("Down"));
  ASSERT_TRUE(run.wait_line("[trace] menu page Graphics", from)) << run.game().both();
  from = run.err().size();
  ASSERT_TRUE(run.key("Right"));
  ASSERT_TRUE(run.wait_line("[trace] menu focus ##aniso\n", from)) << run.game().both();
  from = run.err().size();
  ASSERT_TRUE(run.key("Down"));
  ASSERT_TRUE(run.wait_line("[trace] menu focus ##tri\n", from)) << run.game().both();
  ASSERT_TRUE(run.key("space"));
  EXPECT_TRUE(run.saved("trilinear", "1")) << run.ini();

  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  EXPECT_TRUE(run.wait_line("[port] menu closed", from)) << run.game().both();
}

// The virtual controller's script: the menu button opens the menu at frame 700, the d-pad moves
// down a page every 60 frames (the Gameplay page between Audio and Game included) and back up,
// then into the Graphics page, where A opens the anisotropy list and takes its second entry; the
// menu button closes the menu.
std::string pad_script() {
  std::string script = "700-702:BACK";
  int frame = 760;
  const auto press = [&](const char* button) {
    script += "," + std::to_string(frame) + "-" + std::to_string(frame + 2) + ":" + button;
    frame += 60;
  };
  press("DOWN");  // onto the selected entry
  for (int i = 0; i < 7; ++i) press("DOWN");
  for (int i = 0; i < 7; ++i) press("UP");
  // Graphics, into its page, the anisotropy list opened and its second entry ("1x (off)") taken.
  for (const char* button : {"DOWN", "RIGHT", "SOUTH", "DOWN", "SOUTH"}) press(button);
  script += "," + std::to_string(frame) + "-" + std::to_string(frame + 2) + ":BACK";
  return script;
}

TEST(MenuPagesRun, ThePadAloneReachesEveryPage) {
  ScratchDir dir;
  MenuRun run(dir, {"KVR_PORT_VPAD=xbox", "KVR_PORT_VPADSCRIPT=" + pad_script()},
              write_disc(dir));
  ASSERT_TRUE(run.game().wait_for("[port] menu opened", GameProcess::Stream::kErr)) << run.game().both();
  std::vector<std::string> order = {"[port] menu opened", "[trace] menu page Display\n"};
  for (int i = 1; i < 7; ++i) order.push_back(std::string("[trace] menu page ") + kTracedPages[i] + "\n");
  for (int i = 5; i >= 0; --i) order.push_back(std::string("[trace] menu page ") + kTracedPages[i] + "\n");
  order.push_back("[trace] menu page Graphics\n");
  order.push_back("[trace] menu focus ##aniso\n");
  order.push_back("[port] menu closed");
  ASSERT_TRUE(run.game().wait_for("[port] menu closed", GameProcess::Stream::kErr)) << run.game().both();
  in_order(run.err(), 0, order);
  EXPECT_TRUE(run.saved("anisotropy", "1")) << run.ini();
}

// The present pass's brightness and gamma on a channel (0..255): clamp(c x b), raised to 1 / g.
int adjusted(int c, double brightness, double gamma) {
  const double v = std::pow(std::clamp(c / 255.0 * brightness, 0.0, 1.0), 1.0 / gamma);
  return static_cast<int>(std::lround(v * 255.0));
}

// The title area moves while the menu is used, so the check is by colours, not places: every
// pixel of a row low in the picture (the floors) and of one high up (the sky) after the change is
// one of the row's colours before it, adjusted; a few edge pixels between two colours may be
// neither.
void expect_adjusted(const Picture& before, const Picture& after, double brightness, double gamma) {
  ASSERT_EQ(before.width, after.width);
  ASSERT_EQ(before.height, after.height);
  for (const double fy : {0.9, 0.05}) {
    const int y = static_cast<int>(fy * before.height);
    std::vector<std::array<int, 3>> palette;
    for (int x = 0; x < before.width; x += 4) {
      std::array<int, 3> c{};
      for (int i = 0; i < 3; ++i) c[i] = adjusted(before.at(x, y)[i], brightness, gamma);
      if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
    }
    int misses = 0, total = 0;
    for (int x = 0; x < after.width; x += 4, ++total) {
      const std::uint8_t* p = after.at(x, y);
      const bool known = std::any_of(palette.begin(), palette.end(), [&](const std::array<int, 3>& c) {
        return std::abs(c[0] - p[0]) <= 3 && std::abs(c[1] - p[1]) <= 3 && std::abs(c[2] - p[2]) <= 3;
      });
      if (!known) ++misses;
    }
    EXPECT_LE(misses, total / 20) << "row " << y << ": " << misses << " of " << total
                                  << " pixels are none of the row's colours at brightness " << brightness
                                  << ", gamma " << gamma;
  }
}

// The display frames drawn between logic frames that the interpolation log counts after `from`.
std::size_t display_frames(const std::string& err, std::size_t from) {
  std::size_t n = 0;
  for (std::size_t at = err.find(" display frame alpha ", from); at != std::string::npos;
       at = err.find(" display frame alpha ", at + 1)) {
    ++n;
  }
  return n;
}

// Rows changed by real clicks and keys: each new value is in port_settings.ini about a second
// later; brightness and gamma change the picture's pixels and the frame rate the frames drawn at
// once; the restart rows apply at the next start, which "Restart now" brings.
TEST(MenuPagesRun, RowsChangedByClicksAndKeysAreSavedAndApply) {
  ScratchDir dir;
  MenuRun run(dir, {"KVR_PORT_INTERP_LOG=1"}, write_disc(dir));
  ASSERT_TRUE(run.window_ready()) << run.game().both();
  // The picture before the change, once the title area shows its floors (not black low down).
  Picture plain;
  ASSERT_TRUE(run.within(100, [&] {
    return run.shot_after(run.err().size(), plain) && plain.at(plain.width / 4, plain.height * 9 / 10)[1] > 60;
  })) << run.game().both();
  EXPECT_EQ(0u, display_frames(run.err(), 0)) << "display frames drawn at 30 fps";

  std::size_t from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[trace] menu page Display", from)) << run.game().both();

  // Graphics: brightness and gamma; the picture is looked at with the menu closed.
  from = run.err().size();
  ASSERT_TRUE(run.click_page(1));
  ASSERT_TRUE(run.wait_line("[trace] menu page Graphics", from)) << run.game().both();
  ASSERT_TRUE(run.click_control("##bright", 0.9));
  const int brightness = run.changed_from("brightness", 100);
  ASSERT_GT(brightness, 120) << run.ini();
  ASSERT_TRUE(run.click_control("##gamma", 0.1));
  const int gamma = run.changed_from("gamma", 100);
  ASSERT_LT(gamma, 80) << run.ini();
  ASSERT_TRUE(run.click_control("##msaa"));
  ASSERT_TRUE(run.key("Down Return"));
  ASSERT_TRUE(run.saved("msaa", "4")) << run.ini();
  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[port] menu closed", from));
  Picture adjusted_shot;
  ASSERT_TRUE(run.shot_after(run.err().size(), adjusted_shot));
  expect_adjusted(plain, adjusted_shot, brightness / 100.0, gamma / 100.0);

  // Audio: the music volume.
  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[port] menu opened", from));
  from = run.err().size();
  ASSERT_TRUE(run.click_page(4));
  ASSERT_TRUE(run.wait_line("[trace] menu page Audio", from)) << run.game().both();
  ASSERT_TRUE(run.click_control("##vmus", 0.25));
  EXPECT_LT(run.changed_from("volume_music", 100), 50) << run.ini();

  // Display: 60 frames a second, drawn at once; then the 16:9 aspect.
  from = run.err().size();
  ASSERT_TRUE(run.click_page(0));
  ASSERT_TRUE(run.wait_line("[trace] menu page Display", from)) << run.game().both();
  ASSERT_TRUE(run.click_control("##fps"));
  ASSERT_TRUE(run.key("Down Return"));
  ASSERT_TRUE(run.saved("frame_rate", "60")) << run.ini();
  from = run.err().size();
  EXPECT_TRUE(run.within(20, [&] { return display_frames(run.err(), from) >= 10; })) << "no display frames at 60";
  ASSERT_TRUE(run.click_control("##aspect"));
  from = run.err().size();
  ASSERT_TRUE(run.key("Down Down Down Return"));
  ASSERT_TRUE(run.saved("aspect", "16:9")) << run.ini();
  EXPECT_TRUE(run.wait_line("[port] window: display aspect 1.7778, 3D view widened x1.3333", from))
      << run.game().both();

  // The picture changed its shape (the window keeps its size): closed and opened again, the menu
  // logs its place again.
  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[port] menu closed", from));
  from = run.err().size();
  ASSERT_TRUE(run.key("Escape"));
  ASSERT_TRUE(run.wait_line("[port] menu window at ", from));

  // Game: the Japanese behaviour waits for a restart; its row offers one.
  from = run.err().size();
  ASSERT_TRUE(run.click_page(6));
  ASSERT_TRUE(run.wait_line("[trace] menu page Game", from)) << run.game().both();
  ASSERT_TRUE(run.click_control("##beh"));
  ASSERT_TRUE(run.key("Down Down Return"));
  ASSERT_TRUE(run.saved("behaviour", "japan")) << run.ini();
  from = run.err().size();
  ASSERT_TRUE(run.click_control("Restart now"));
  ASSERT_TRUE(run.wait_line("[port] restarting (settings menu)", from)) << run.game().both();
  EXPECT_TRUE(run.wait_line("[port] graphics: msaa 4,", from, 200)) << run.game().both();
  EXPECT_TRUE(run.wait_line("[port] game behaviour: Japan", from, 200)) << run.game().both();
}

}  // namespace
