// port_settings.ini: the defaults file, the reader's edge cases, round trips, the environment and
// the write through a temporary file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "nimbus/io.h"
#include "port/settings.h"
#include "tests/platform/test_support.h"

namespace {

using port::Settings;
using platform::test::ScopedEnv;
using platform::test::ScratchDir;

// Opened in binary so that sizes and line ends compare byte for byte. A file that cannot be opened
// reads as an empty string, without an error, so a caller for whom empty would be a false match
// has to check for it.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The stream closes on return, so the text is in the file before
// the next call opens it. The folder must exist already; a failed write is not reported here.
void write_all(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Counts direct entries only, and a folder, link or FIFO counts as one just like a file. The tests
// use it to see that no temporary file stayed beside the settings file.
std::size_t files_in(const std::string& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// The settings record and the path in use belong to the whole process, so they are reset on both
// sides of each test: neither an earlier test nor this one's scratch folder can reach into the
// next. TearDown runs before `dir` is destroyed.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { port::settings::reset_for_test(); }
  void TearDown() override { port::settings::reset_for_test(); }
  ScratchDir dir;
};

TEST_F(SettingsFileTest, FirstStartWritesTheDefaultsFile) {
  const std::string path = dir / "port_settings.ini";
  EXPECT_STREQ("created", port::settings::load_file_only(path));
  const std::string expected = read_all(KVR_DEFAULT_SETTINGS_FILE);
  // Without this check an unreadable defaults file would read as empty and match an equally empty
  // result.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected, read_all(path));
  // Only the settings file is left: the temporary file was renamed over it.
  EXPECT_EQ(1u, files_in(dir.path()));
  // A second start reads it back unchanged.
  EXPECT_STREQ("loaded", port::settings::load_file_only(path));
  // Settings are compared through their written text, so only what format_text writes takes part,
  // not padding bytes or run-time state.
  EXPECT_EQ(port::settings::format_text(port::settings::defaults()), port::settings::format_text(port::settings_record));
}

// One line of a [section] applied to the defaults, and the field it must give.
struct EdgeCase {
  // A whole settings text, section header included; it may hold several lines, as when a second
  // line must not undo the first.
  const char* text;
  // One of the names field_value knows, which are the test's own and not always the key in the
  // file.
  const char* field;
  long expected;
};

// Brings fields of different types to one long so that a single table can check them. Some names
// pick one element: "lightbar_g" is the second part of the colour, "stick_up" the first key. An
// unknown name fails the test explicitly, since the returned 0 could equal the expected value.
long field_value(const Settings& s, const std::string& field) {
  if (field == "width") return s.width;
  if (field == "height") return s.height;
  if (field == "x") return s.x;
  if (field == "position_set") return s.position_set;
  if (field == "msaa") return s.msaa;
  if (field == "free_camera_zoom") return s.free_camera_zoom;
  if (field == "anisotropy") return s.anisotropy;
  if (field == "frame_rate") return s.frame_rate;
  if (field == "vsync") return s.vsync;
  if (field == "gamma") return s.gamma;
  if (field == "pal_video") return s.pal_video;
  if (field == "behaviour") return s.behaviour;
  if (field == "stick_up") return s.keys[0];
  if (field == "lightbar_g") return s.lightbar_color[1];
  if (field == "video_width") return s.bugreport.video_width;
  if (field == "ff_speed") return s.fast_forward_speed;
  if (field == "backend") return s.backend;
  // Hundredths keep the fraction in a whole number: a scale of 12.5 is limited to 8, which gives
  // 800 here.
  if (field == "internal_scale_x100") return static_cast<long>(s.internal_scale * 100);
  ADD_FAILURE() << "no field " << field;
  return 0;
}

// Numbers out of range go to the nearest limit (width 100 gives 640, height 99999 gives 16384).
// Settings with fixed steps go down to the step below: msaa 3 gives 1, anisotropy 5 gives 4, a
// fast forward speed of 3 gives 2. Words that are no value leave the field alone, so vsync = 1
// followed by vsync = maybe stays 1.
TEST(SettingsReader, EdgeCases) {
  // A key counts only under its section: width before any header, or under [Window] with a
  // capital, leaves 1280, while blanks inside the brackets or a missing closing bracket are
  // accepted. Values differ in how they treat case: OFF, Unlimited and Europe are understood, but
  // only lower-case center leaves the position unset; Center is read as the number 0 and sets it.
  // A colour with two parts is not applied in part: green is 85, not 2.
  const EdgeCase cases[] = {
      {"[window]\nwidth = 100\n", "width", 640},
      {"[window]\nheight = 99999\n", "height", 16384},
      {"[window]\nwidth = wide\n", "width", 1280},
      {"[window]\nx = center\n", "position_set", 0},
      {"[window]\nx = Center\n", "position_set", 1},
      {"[window]\nx = Center\n", "x", 0},
      {"[window]\nx = -200000\n", "x", -100000},
      {"[graphics]\nmsaa = 2\n", "msaa", 1},
      {"[graphics]\nmsaa = 8\n", "msaa", 4},
      {"[graphics]\nanisotropy = 5\n", "anisotropy", 4},
      {"[graphics]\nanisotropy = -3\n", "anisotropy", 0},
      {"[graphics]\nanisotropy = 99\n", "anisotropy", 16},
      {"[graphics]\nanisotropy = 1\n", "anisotropy", 1},
      {"[window]\nframe_rate = 20\n", "frame_rate", 30},
      {"[window]\nframe_rate = match\n", "frame_rate", -1},
      {"[window]\nframe_rate = Unlimited\n", "frame_rate", 0},
      {"[graphics]\nvsync = maybe\n", "vsync", 0},
      {"[graphics]\nvsync = 1\nvsync = maybe\n", "vsync", 1},
      {"[graphics]\nvsync = 1\nvsync = OFF\n", "vsync", 0},
      {"[graphics]\ngamma = 120 ; c\n", "gamma", 120},
      {"[graphics]\ngamma = 120;c\n", "gamma", 120},
      {"[ window ]\nwidth = 2000\n", "width", 2000},
      {"[window\nwidth = 2000\n", "width", 2000},
      {"width = 2000\n", "width", 1280},
      {"[window]\nwidth 2000\n", "width", 1280},
      {"[window]\nunknown_key = 5\nwidth = 700\n", "width", 700},
      {"[Window]\nwidth = 700\n", "width", 1280},
      {"[game]\npal_video = 50\n", "pal_video", 0},
      {"[game]\npal_video = 60\n", "pal_video", 1},
      {"[game]\npal_video = ASK\n", "pal_video", 2},
      {"[game]\npal_video = 9\n", "pal_video", 2},
      {"[game]\nbehaviour = Europe\n", "behaviour", 3},
      {"[game]\nbehaviour = -4\n", "behaviour", 0},
      {"[keyboard]\nstick_up = none\n", "stick_up", 0},
      {"[keyboard]\nstick_up = Keypad 8\n", "stick_up", 96},
      {"[keyboard]\nstick_up = NoSuchKey\n", "stick_up", 26},
      {"[input]\nlightbar_color = 1 , 300 , 3\n", "lightbar_g", 255},
      {"[input]\nlightbar_color = 1, 2\n", "lightbar_g", 85},
      {"[bugreport]\nvideo_width = 1001\n", "video_width", 1000},
      {"[qol]\nfast_forward_speed = 3\n", "ff_speed", 2},
      {"[graphics]\nbackend = VK\n", "backend", 1},
      {"[graphics]\nbackend = metal\n", "backend", 1},
      {"[graphics]\nbackend = null\n", "backend", 1},
      {"[graphics]\nbackend = gles\n", "backend", 3},
      {"[window]\ninternal_scale = 12.5\n", "internal_scale_x100", 800},
      {"[window]\ninternal_scale = nan\n", "internal_scale_x100", 0},
      {"[window]\r\nwidth = 800\r\n", "width", 800},
      {"[graphics]\nmsaa = 3\n", "msaa", 1},
      {"[graphics]\nmsaa = 40\n", "msaa", 4},
      {"[qol]\nfree_camera = 1\n", "free_camera_zoom", 100},
      {"[qol]\nfree_camera_zoom = -125\n", "free_camera_zoom", 75},
      {"[qol]\nfree_camera_zoom = 99999999999999999999999\n", "free_camera_zoom", 150},
      {"[qol]\nfree_camera_zoom = nan\n", "free_camera_zoom", 100},
      {"[qol]\nfree_camera_zoom = 110\n", "free_camera_zoom", 110},
  };
  for (const EdgeCase& c : cases) {
    // Fresh defaults for each case; otherwise a width set by an earlier case could hide that a
    // later line was ignored.
    Settings s = port::settings::defaults();
    port::settings::apply_text(s, c.text);
    EXPECT_EQ(c.expected, field_value(s, c.field)) << "text: " << c.text;
  }
}

TEST(SettingsReader, DiscPathsKeepSemicolonsWithoutBlankAndLongPaths) {
  Settings s = port::settings::defaults();
  // In a path the semicolon is an ordinary character here, whereas the number in gamma = 120;c
  // ends before it.
  port::settings::apply_text(s, "[game]\ndisc = /games/a;b.iso\n");
  EXPECT_STREQ("/games/a;b.iso", s.disc);
  // A path longer than 511 characters is read whole (lines are not cut into pieces).
  const std::string long_path = "/" + std::string(900, 'p') + ".iso";
  // The path has 905 characters. The width line after it shows that reading goes on at the next
  // real line, with no rest of the long one taken as a line of its own.
  port::settings::apply_text(s, "[game]\ndisc = " + long_path + "\n[window]\nwidth = 800\n");
  EXPECT_EQ(long_path, s.disc);
  EXPECT_EQ(800, s.width);
  // A value that does not fit is left out whole, never cut into the name of another file.
  port::settings::apply_text(s, "[game]\ndisc = " + std::string(1024, 'q') + "\n");
  // 1023 characters is the longest path taken. One more leaves the earlier path in place and puts
  // the length of the refused value in disc_refused_length.
  EXPECT_EQ(long_path, s.disc);
  EXPECT_EQ(1024u, s.disc_refused_length);
  port::settings::apply_text(s, "[game]\ndisc = " + std::string(1023, 'q') + "\n");
  EXPECT_EQ(std::string(1023, 'q'), s.disc);
  // A path that fits clears the refused length again, so an earlier refusal does not stick.
  EXPECT_EQ(0u, s.disc_refused_length);
}

TEST(SettingsReader, DiscordClientIdKeepsDigitsOnly) {
  Settings s = port::settings::defaults();
  // Letters and the dash are dropped, not treated as the end: 12ab34- gives 1234. The digits are
  // then cut at 31 in all, so 27 of the 40 fives remain.
  port::settings::apply_text(s, "[discord]\nclient_id = 12ab34-" + std::string(40, '5') + "\n");
  EXPECT_EQ("1234" + std::string(27, '5'), std::string(s.discord.client_id));
}

TEST(SettingsWriter, RoundTripOfEveryChangedField) {
  // Nearly every value here is meant to differ from the default, because a key that the writer
  // forgets comes back as the default and shows up only if the two differ.
  Settings s = port::settings::defaults();
  port::settings::apply_text(s,
                             "[game]\ndisc = /d/g.iso\nbehaviour = japan\npal_video = 50\npal_language = 3\n"
                             "[window]\nwidth = 1600\nheight = 900\nx = -20\ny = 40\nfullscreen = 1\n"
                             "aspect = 21:9\ninternal_scale = 2.5\nhud_position = match\nframe_rate = display\n"
                             "[graphics]\nmsaa = 4\nanisotropy = 8\ntrilinear = yes\nbrightness = 120\n"
                             "backend = vulkan\ncopy_filter = 0\n"
                             "[input]\nlayout = nimbus\nlightbar = static\nlightbar_color = 1,2,3\n"
                             "[audio]\noutput = 7.1\nmain_mix = remove\n"
                             "[keyboard]\nsoft = Right Shift\na = none\n"
                             "[qol]\ntext_speed = fast\nfast_forward_key = F5\nfast_forward_speed = 4\n"
                             "[debug]\nrecord = 0\n"
                             "[bugreport]\nenabled = 0\nseconds = 45\nvideo_width = 1280\nvideo_height = 720\nfps = 60\n"
                             "[discord]\nclient_id = 42\nallow_join = 0\n");
  const std::string text = port::settings::format_text(s);
  Settings back = port::settings::defaults();
  port::settings::apply_text(back, text);
  // Equal texts show that reading and writing agree, but not that the first reading was right: a
  // key ignored from the start would be missing from both. The checks on single fields below
  // compare with fixed numbers for that reason.
  EXPECT_EQ(text, port::settings::format_text(back));
  // The [bugreport] section survives a rewrite.
  EXPECT_FALSE(back.bugreport.enabled);
  EXPECT_EQ(45, back.bugreport.seconds);
  EXPECT_EQ(1280, back.bugreport.video_width);
  EXPECT_EQ(720, back.bugreport.video_height);
  EXPECT_EQ(60, back.bugreport.fps);
  EXPECT_EQ(0, back.pal_video);
  // "display" is stored as -1, the same value that "match" gives in the edge cases.
  EXPECT_EQ(-1, back.frame_rate);
  EXPECT_EQ(5, back.aspect);
  // A key set to none is stored as 0 and has to be written out as such; left out of the text, it
  // would come back as its default.
  EXPECT_EQ(0, back.keys[8]);
}

// Five pad buttons, one each: names (any case) or masks of one button bit; anything else leaves
// the sequence as it was.
TEST(SettingsReader, CrashDetailsSequenceIsFiveSingleButtons) {
  using Sequence = std::array<std::uint32_t, 5>;
  // The masks of z, up, down, z and start, the sequence that the text written from the defaults
  // must show further down.
  const Sequence kDefault = {0x0010, 0x0008, 0x0004, 0x0010, 0x1000};
  struct Case {
    const char* value;
    Sequence expected;
  };
  // A sequence is taken whole or not at all. Names and numbers may be mixed, and numbers may be
  // decimal or hexadecimal: 256 is 0x0100, the same button as a. A single bit is not enough, it
  // must belong to a button, which 0x0080 does not. 0x100000100 must be refused before it is
  // narrowed, since its low 32 bits are 0x100 and would pass as a.
  const Case cases[] = {
      {"a, b ,X,y,START", {0x0100, 0x0200, 0x0400, 0x0800, 0x1000}},
      {"left,right,down,up,l", {0x0001, 0x0002, 0x0004, 0x0008, 0x0040}},
      {"0x0020,0x1000,256,0X40,r", {0x0020, 0x1000, 0x0100, 0x0040, 0x0020}},
      {"a,b,x,y", kDefault},                 // four
      {"a,b,x,y,start,a", kDefault},         // six
      {"a,b,x,y,", kDefault},                // an empty fifth
      {"", kDefault},
      {"0x0300,b,x,y,start", kDefault},      // two buttons in one mask
      {"0,b,x,y,start", kDefault},           // no button
      {"0x0080,b,x,y,start", kDefault},      // a bit that is no button
      {"0x10000,b,x,y,start", kDefault},     // above the pad's 16 bits
      {"0x100000100,b,x,y,start", kDefault}, // a one-button mask past 32 bits
      {"a+b,b,x,y,start", kDefault},
      {"select,b,x,y,start", kDefault},
      {"-256,b,x,y,start", kDefault},
  };
  for (const Case& c : cases) {
    Settings s = port::settings::defaults();
    port::settings::apply_text(s, std::string("[debug]\ncrash_details_sequence = ") + c.value + "\n");
    Sequence got;
    // Copied into a std::array because built-in arrays do not compare by content; this way all
    // five are compared and printed on a failure.
    std::copy(std::begin(s.crash_details_sequence), std::end(s.crash_details_sequence), got.begin());
    EXPECT_EQ(c.expected, got) << c.value;
  }
  // Written by name and read back, also after a change.
  Settings s = port::settings::defaults();
  // The line breaks on both sides of the searched text tie it to a complete line, so neither a
  // longer key nor extra buttons at the end would match.
  EXPECT_NE(port::settings::format_text(s).find("\ncrash_details_sequence = z,up,down,z,start\n"), std::string::npos);
  // Given as numbers but written back as names: 1, 2, 4, 8 and 0x800 become left, right, down, up
  // and y.
  port::settings::apply_text(s, "[debug]\ncrash_details_sequence = 1,2,4,8,0x800\n");
  const std::string text = port::settings::format_text(s);
  EXPECT_NE(text.find("\ncrash_details_sequence = left,right,down,up,y\n"), std::string::npos);
  Settings back = port::settings::defaults();
  port::settings::apply_text(back, text);
  EXPECT_EQ(0, std::memcmp(back.crash_details_sequence, s.crash_details_sequence, sizeof s.crash_details_sequence));
}

TEST_F(SettingsFileTest, AFailedReplaceLeavesTheOldFile) {
  const std::string path = dir / "port_settings.ini";
  EXPECT_STREQ("created", port::settings::load_file_only(path));
  // A folder with something in it cannot be renamed over: the temporary file is written, the
  // replace fails.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path + "/inside");
  // save() gives no result to check here, so the outcome is read from the folder afterwards.
  port::settings::save();
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
  // The one entry is the folder standing at the settings path; a temporary file left over would
  // make two.
  EXPECT_EQ(1u, files_in(dir.path())) << "the temporary file must be deleted";
}

// Files that exist but cannot be used as the settings file: the defaults apply, and no save of
// this run writes over them.
TEST_F(SettingsFileTest, AFileThatCannotBeUsedIsNeverWrittenOver) {
  const std::string path = dir / "port_settings.ini";
  // `make` puts something unusable at the path, and `intact` tells after the save whether it is
  // still there unchanged. For the long disc path the size is the 1100 letters plus 16: 7 for the
  // section line, 8 for "disc = /" and 1 for the last line break. The FIFO is checked by its kind
  // only, because reading it would block.
  const struct {
    const char* name;
    std::function<void()> make;
    std::function<bool()> intact;
  } cases[] = {
      {"oversized", [&] { write_all(path, std::string(2u << 20, '#')); },
       [&] { return read_all(path).size() == (2u << 20); }},
      {"folder", [&] { std::filesystem::create_directory(path); },
       [&] { return std::filesystem::is_directory(path); }},
      // Opening a FIFO for reading would wait for a writer for ever.
      {"fifo", [&] { ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); },
       [&] { return std::filesystem::is_fifo(path); }},
      {"disc path longer than the setting holds",
       [&] { write_all(path, "[game]\ndisc = /" + std::string(1100, 'd') + "\n"); },
       [&] { return read_all(path).size() == 1100 + 16; }},
  };
  for (const auto& c : cases) {
    // remove_all, since the case before may have left a file, a folder or a FIFO; mkfifo and
    // create_directory need the name to be free.
    std::filesystem::remove_all(path);
    c.make();
    EXPECT_STREQ("refused", port::settings::load_file_only(path)) << c.name;
    // A refused file must not be applied in part, so the record has to equal the defaults in every
    // written field.
    EXPECT_EQ(port::settings::format_text(port::settings::defaults()),
              port::settings::format_text(port::settings_record))
        << c.name;
    // The refusal has to outlast the load: this save comes later in the same run and must leave
    // the path alone.
    port::settings::save();
    EXPECT_TRUE(c.intact()) << c.name;
    EXPECT_EQ(1u, files_in(dir.path())) << c.name;
  }
}

// A folder that an unprivileged user can reach and write into wherever the clone is (its own
// parents may be private, as mktemp makes them): directly under /tmp, mode 0777.
class ReachableDir {
 public:
  ReachableDir() {
    // A writable array, because mkdtemp puts the name it chose in place of the X characters.
    char pattern[] = "/tmp/kvr_settings_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      // Expectations and ADD_FAILURE are used because the fatal ASSERT macros cannot return from a
      // constructor. On this path m_path stays empty, which tells the destructor that there is
      // nothing to delete.
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return;
    }
    m_path = pattern;
    // mkdtemp makes the folder with mode 0700, for its owner alone. chmod is not narrowed by the
    // umask, so the mode is exactly 0777.
    EXPECT_EQ(0, chmod(m_path.c_str(), 0777));
    struct stat info;
    // Opening a file needs the execute bit on every folder above it; without it on / or /tmp the
    // child would be denied for a reason other than the one under test.
    EXPECT_TRUE(stat("/tmp", &info) == 0 && (info.st_mode & S_IXOTH) != 0 && stat("/", &info) == 0 &&
                (info.st_mode & S_IXOTH) != 0)
        << "/ and /tmp must be reachable by every user";
  }
  ~ReachableDir() {
    // The overload with an error code does not throw for a file that cannot be deleted; an
    // exception leaving a destructor would end the whole test program.
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  // The object owns its folder, and a copy would delete it a second time, or while the other is
  // still in use.
  ReachableDir(const ReachableDir&) = delete;
  ReachableDir& operator=(const ReachableDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Runs `body` in a child without the privileges to override file modes (as "nobody" when the test
// runs as root), its standard error in `log`. The child's exit code is body's result; 90 when it
// could not drop privileges.
int run_unprivileged(const std::string& log, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(91);
    // The group goes first: once the user is no longer root, the process has no right to change
    // its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    // _exit ends the child at once, so it neither runs the exit handlers copied from the test
    // program nor goes on with the remaining tests.
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A file this user may not read is not "missing": it must not be replaced by a file of defaults.
TEST_F(SettingsFileTest, AnUnreadableFileIsNeverWrittenOver) {
  ReachableDir open_dir;
  const std::string path = open_dir / "port_settings.ini";
  write_all(path, "[window]\nwidth = 1600\n");
  // Run as root, this mode alone shuts out the child, which is then another user. Otherwise the
  // child owns the file and has to take away its own right to read it.
  ASSERT_EQ(0, chmod(path.c_str(), 0600));
  const std::string child_log = open_dir / "child.log";
  EXPECT_EQ(0, run_unprivileged(child_log, [&] {
              if (geteuid() != 0) chmod(path.c_str(), 0);  // not root from the start: the owner
              const std::string result = port::settings::load_file_only(path);
              // Saved in the same child, because the refusal is known only to the process that did
              // the loading.
              port::settings::save();
              return result == "refused" ? 0 : 1;
            }))
      << "90: could not drop privileges; 1: the file was not refused";
  // Gives the owner the right to read back; without it a test not run as root would read an empty
  // string below.
  chmod(path.c_str(), 0600);
  EXPECT_EQ("[window]\nwidth = 1600\n", read_all(path));
  // One sentence: the opener's reason goes on into what happens next.
  EXPECT_EQ("[port] settings: Could not open \"" + path + "\" for reading: Permission denied; the defaults are used "
            "and the file is left untouched.\n",
            read_all(child_log));
}

// A first start in a program folder nobody may write into: one line that says what happens, the
// defaults apply, and neither that start nor its exit leaves anything behind.
TEST_F(SettingsFileTest, AMissingFileInAReadOnlyFolderGivesOneHonestLine) {
  ReachableDir open_dir;
  const std::string folder = open_dir / "program";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // Nobody has the write bit, so the child is denied both as the owner and as another user.
  ASSERT_EQ(0, chmod(folder.c_str(), 0555));
  const std::string path = folder + "/port_settings.ini";
  const std::string child_log = open_dir / "child.log";
  EXPECT_EQ(0, run_unprivileged(child_log, [&] {
              const std::string result = port::settings::load_file_only(path);
              port::settings::save();  // as at exit
              const bool defaults = port::settings::format_text(port::settings::defaults()) ==
                                    port::settings::format_text(port::settings_record);
              return result == "unsaved" && defaults ? 0 : 1;
            }))
      << "90: could not drop privileges; 1: not reported as unsaved, or not the defaults";
  // The log must equal this one line although load and save both ran, so the save at exit has to
  // stay silent.
  EXPECT_EQ("[port] settings: cannot write " + path + ".tmp (Permission denied); the defaults are used and not "
            "saved.\n",
            read_all(child_log));
  EXPECT_EQ(0u, files_in(folder));
}

TEST_F(SettingsFileTest, SavingKeepsTheFileKindAndModeAndClearsStaleTemporaries) {
  const std::string real = dir / "real/port_settings.ini";
  const std::string link = dir / "port_settings.ini";
  std::filesystem::create_directory(dir / "real");
  write_all(real, "[window]\nwidth = 1600\n");
  // Read-only, yet the save succeeds: replacing a file by renaming needs write permission on the
  // folder, not on the file.
  ASSERT_EQ(0, chmod(real.c_str(), 0444));
  // The target is relative and so is resolved from the link's own folder, not from the working
  // directory.
  std::filesystem::create_symlink("real/port_settings.ini", link);
  // Left by a save killed before its rename; the other two are not a writer's that is gone.
  const pid_t killed = fork();
  if (killed == 0) {
    // Opening the writer creates its temporary file. SIGKILL cannot be caught, so no destructor
    // gets to delete it.
    nimbus::io::AtomicFileWriter writer = nimbus::io::AtomicFileWriter::open(real, nimbus::io::InitialContent::Empty);
    raise(SIGKILL);
  }
  // Until it is waited for, a killed child still holds its process number; from here on its writer
  // is really gone.
  ASSERT_EQ(killed, waitpid(killed, nullptr, 0));
  std::string killed_temp;
  // The writer chooses the end of the name, so the file is found by the ".tmp-" within it.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "real")) {
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) killed_temp = entry.path();
  }
  // With an empty name the later check that the file no longer exists would pass without testing
  // anything.
  ASSERT_FALSE(killed_temp.empty());
  // The first has an ending that is no plain number, the second belongs to another settings file;
  // the save must leave both alone.
  for (const char* name : {"real/port_settings.ini.tmp-9x", "real/other.ini.tmp-5"}) {
    write_all(dir / name, "partial");
  }
  EXPECT_STREQ("loaded", port::settings::load_file_only(link));
  port::settings_record.height = 700;
  port::settings::save();
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link is kept and its target rewritten";
  const std::string text = read_all(real);
  // The width comes from the loaded file and the height from the change made in memory, so both
  // must have come through the rewrite.
  EXPECT_NE(std::string::npos, text.find("width = 1600\nheight = 700\n")) << text;
  struct stat info;
  ASSERT_EQ(0, stat(real.c_str(), &info));
  // The mask 07777 removes the file type from st_mode and keeps the permission bits, which must be
  // carried over to the new file.
  EXPECT_EQ(0444u, info.st_mode & 07777);
  EXPECT_FALSE(std::filesystem::exists(killed_temp));
  EXPECT_TRUE(std::filesystem::exists(dir / "real/port_settings.ini.tmp-9x"));
  EXPECT_TRUE(std::filesystem::exists(dir / "real/other.ini.tmp-5"));
}

TEST_F(SettingsFileTest, EnvironmentPathAndOverrides) {
  const std::string path = dir / "custom.ini";
  write_all(path, "[audio]\noutput = stereo\n[window]\nx = 10\ny = 20\n");
  ScopedEnv settings_path("KVR_PORT_SETTINGS", path);
  ScopedEnv output("KVR_PORT_AUDIO_OUTPUT", "7.1");
  ScopedEnv stats("KVR_PORT_FRAMESTATS", "");
  ScopedEnv backend("KVR_PORT_BACKEND", "vk");
  EXPECT_EQ(path, port::settings::path_from_environment());
  nimbus::InitConfig config{};
  // Takes no path: the file is the one named by the environment, and the resulting settings are
  // also passed on to `config`.
  port::settings::load(config);
  EXPECT_EQ(path, port::settings::path());
  EXPECT_TRUE(port::settings_record.frame_stats);
  EXPECT_EQ(0, port::settings_record.output) << "KVR_PORT_AUDIO_OUTPUT must not change the saved output";
  // The file sets only the position, so the window size in the config is the default one.
  EXPECT_EQ(1280u, config.windowWidth);
  EXPECT_EQ(960u, config.windowHeight);
  EXPECT_EQ(1u, config.msaa);
  // The config numbers backends differently from the settings: vk is 4 here, while the same word
  // in the file gives 1 in Settings.
  EXPECT_EQ(4u, config.desiredBackend);
  port::settings::save();
  const std::string text = read_all(path);
  EXPECT_NE(std::string::npos, text.find("output = stereo\n")) << text;
  // Unlike the audio output, the frame statistics switch from the environment goes into the
  // record, so the save writes it to the file.
  EXPECT_NE(std::string::npos, text.find("frame_stats = 1\n")) << text;
}

TEST(SettingsPath, DefaultsToTheExecutableFolder) {
  ScopedEnv unset("KVR_PORT_SETTINGS", "");
  const std::string path = port::settings::path_from_environment();
  // Taken from the last slash on, so the file name is checked without knowing where the program
  // was built.
  EXPECT_EQ("/port_settings.ini", path.substr(path.rfind('/')));
  EXPECT_TRUE(std::filesystem::is_directory(path.substr(0, path.rfind('/')))) << path;
}

}  // namespace
