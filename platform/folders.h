// Per-user folders of the program (XDG base directories) and private temporary folders.
#pragma once

#include <string>

namespace platform {

// $XDG_DATA_HOME/kvr_port, or ~/.local/share/kvr_port. Not created here.
std::string user_dir();
// $XDG_CACHE_HOME/kvr_port, or ~/.cache/kvr_port. Not created here.
std::string cache_dir();
// $XDG_CONFIG_HOME/kvr_port, or ~/.config/kvr_port. Not created here.
std::string config_dir();
// $XDG_DATA_HOME, or ~/.local/share: the data folder shared by every program.
std::string data_home();
// data_home() + "/fonts": the user's own font files, where the programs look for fonts by file name.
std::string fonts_dir();
// An XDG variable counts only when it holds an absolute path; the home folder is $HOME, or the
// password database's entry when HOME is unset or empty.

// Creates a new folder "<$TMPDIR or /tmp>/<prefix>XXXXXX" readable only by its owner (mode 0700).
// The prefix must not contain '/'.
bool make_private_temp_dir(const std::string& prefix, std::string& out_path, std::string& error);

}  // namespace platform
