// Game IDs of this game and the name checks that the opener and the disc search share.
#include <cctype>

#include "port/disc/disc.h"

namespace port::disc {

bool is_accepted_game_id(const std::string& id) {
  return id.size() == kGameIdLength && id.compare(0, 3, "RQV") == 0 &&
         (id[3] == 'E' || id[3] == 'J' || id[3] == 'P') && id.compare(4, 2, "5X") == 0;
}

bool has_extension(const std::string& path, const std::string& extension) {
  if (path.size() < extension.size()) return false;
  const std::size_t base = path.size() - extension.size();
  for (std::size_t i = 0; i < extension.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(path[base + i])));
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace port::disc
