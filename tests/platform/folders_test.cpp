// Per-user folders from the XDG variables, and private temporary folders.
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/platform/test_support.h"

namespace platform {
namespace {

TEST(UserFolders, FollowXdgVariablesAndFallBackToHome) {
  // The last resort when HOME is unset or empty. The text is copied at once, since getpwuid()
  // returns storage that a later call may overwrite.
  const std::string passwd_home = getpwuid(getuid())->pw_dir;
  struct Folder {
    const char* variable;
    std::string (*get)();
    const char* under_home;
  };
  // Each folder function is run through the same cases; only its variable and its fallback below
  // the home folder differ.
  const Folder folders[] = {{"XDG_DATA_HOME", user_dir, "/.local/share/kvr_port"},
                            {"XDG_CACHE_HOME", cache_dir, "/.cache/kvr_port"},
                            {"XDG_CONFIG_HOME", config_dir, "/.config/kvr_port"}};
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;  // "~" stands for the home folder's fallback below it
  };
  const Case cases[] = {
      {"/x/base", "/home/u", "/x/base/kvr_port"},
      {"/x/base/", "/home/u", "/x/base/kvr_port"},
      {std::nullopt, "/home/u", "~/home/u"},
      {"", "/home/u", "~/home/u"},
      {"relative/dir", "/home/u", "~/home/u"},  // XDG values must be absolute
      {std::nullopt, "/home/u/", "~/home/u"},
      {std::nullopt, std::nullopt, "~" + passwd_home},
      {std::nullopt, "", "~" + passwd_home},
  };
  for (const Folder& f : folders) {
    for (const Case& c : cases) {
      test::ScopedEnv xdg(f.variable, c.xdg);
      test::ScopedEnv home("HOME", c.home);
      std::string expected = c.expected;
      if (expected[0] == '~') {
        expected = expected.substr(1);
        // The home folder from the password database may end in a slash, which is dropped before
        // the fallback is added: "/home/u/" would give "/home/u/.local/share/kvr_port".
        if (expected.size() > 1 && expected.back() == '/') expected.pop_back();
        expected += f.under_home;
        // A home folder of "/" alone keeps its slash above, so adding "/.cache/kvr_port" gives
        // "//.cache/kvr_port"; one slash is taken off again.
        if (expected.rfind("//", 0) == 0) expected.erase(0, 1);
      }
      EXPECT_EQ(f.get(), expected) << f.variable << "=" << c.xdg.value_or("(unset)")
                                   << " HOME=" << c.home.value_or("(unset)");
    }
  }
}

TEST(UserFolders, DataHomeIsTheSharedDataFolder) {
  test::ScopedEnv home("HOME", std::string("/home/u"));
  {
    test::ScopedEnv xdg("XDG_DATA_HOME", std::string("/x/base/"));
    // Unlike the folders above, this one has no "kvr_port" at its end. The trailing slash of the
    // variable is dropped.
    EXPECT_EQ(data_home(), "/x/base");
    EXPECT_EQ(fonts_dir(), "/x/base/fonts");
  }
  {
    // A relative value is ignored as if unset, and both folders move to the fallback below HOME.
    test::ScopedEnv xdg("XDG_DATA_HOME", std::string("relative"));
    EXPECT_EQ(data_home(), "/home/u/.local/share");
    EXPECT_EQ(fonts_dir(), "/home/u/.local/share/fonts");
  }
}

TEST(TempDir, PrivateUniqueAndUnderTmpdir) {
  test::ScratchDir scratch;
  test::ScopedEnv tmpdir("TMPDIR", scratch.path() + "/");
  // Even a umask that takes the owner's bits must not leave an unusable folder.
  for (mode_t mask : {022, 077, 0777}) {
    const mode_t old = umask(mask);
    std::string a, b, error;
    const bool made_a = make_private_temp_dir("kvr_", a, error);
    const bool made_b = make_private_temp_dir("kvr_", b, error);
    // The umask belongs to the whole process, so it is put back before the assertions, which may
    // leave the test early.
    umask(old);
    ASSERT_TRUE(made_a && made_b) << error;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(scratch.path() + "/kvr_", 0), 0u) << a;
    // One slash, the four characters of "kvr_" and six that make the name unique. The slash at the
    // end of TMPDIR must not be doubled.
    EXPECT_EQ(a.size(), scratch.path().size() + 1 + 4 + 6) << a;
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A folder created with 0700 under umask 0777 starts out with mode 0, so this holds only if
    // the mode does not depend on the umask.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "umask " << std::oct << mask << ": mode " << st.st_mode;
  }
  std::string out = "unchanged", error;
  // A slash in the prefix would place the folder somewhere below the temporary one, so it is
  // refused and the output keeps its value.
  EXPECT_FALSE(make_private_temp_dir("a/b", out, error));
  EXPECT_NE(error.find("must not contain '/'"), std::string::npos) << error;
  EXPECT_EQ(out, "unchanged");

  test::ScopedEnv missing("TMPDIR", scratch / "missing");
  EXPECT_FALSE(make_private_temp_dir("kvr_", out, error));
  // The error shows the full name pattern that was tried, which points the reader to the bad
  // TMPDIR.
  EXPECT_NE(error.find(scratch / "missing/kvr_XXXXXX"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform
