// kvr_mapprobe [--cells COLUMNS ROWS] FILE.col X,Y,Z...: enters the collision file into a grid (16 x 16
// cells unless given) and prints the ground, roof and walls (radius 50) at each point.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/mapprobe/map_probe.h"
#include "tools/common/cli.h"

namespace {

constexpr off_t kMaxFile = 64 << 20;

bool readFile(const char* path, std::vector<uint8_t>* out) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the regular-file test
  // below can refuse it instead of hanging.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "kvr_mapprobe: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
  }
  struct stat st;
  // Checking the open descriptor rather than the path means the file tested is the very one read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFile) {
    std::fprintf(stderr, "kvr_mapprobe: %s is not a regular file of at most 64 MiB\n", path);
    close(fd);
    return false;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  // One read may return fewer bytes than asked, so the loop goes on from done. If the file shrank
  // after fstat, the resize below trims the buffer to what arrived.
  while (done < out->size()) {
    const ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  out->resize(done);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: kvr_mapprobe [--cells COLUMNS ROWS] FILE.col X,Y,Z...\n";
  if (const int code = kvr::tools::cliCheck(argc, argv, "kvr_mapprobe", kUsage, {{"--cells", 2}}); code >= 0) return code;
  int at = 1;
  uint32_t columns = 16, rows = 16;
  // The option counts only as the first argument. With "--cells 8 8 a.col 1,2,3", argc is 6 and at
  // is 4, leaving the file and one point, the least accepted below.
  if (argc > 3 && std::string(argv[1]) == "--cells") {
    columns = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    rows = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    at = 4;
  }
  if (argc - at < 2) return kvr::tools::cliUsage(kUsage);
  std::vector<uint8_t> file;
  if (!readFile(argv[at], &file)) return 1;
  MapProbe probe(columns, rows);
  // A grid reporting no columns ends the run before the file is entered.
  if (probe.grid().columns() == 0) return 1;
  if (!probe.addFixed(file, argv[at])) return 1;
  for (int i = at + 1; i < argc; ++i) {
    float x, y, z;
    // Points are handled in order, so those before a malformed one have already been printed when
    // this returns 2.
    if (std::sscanf(argv[i], "%f,%f,%f", &x, &y, &z) != 3) {
      std::fprintf(stderr, "kvr_mapprobe: %s is not X,Y,Z\n", argv[i]);
      return 2;
    }
    std::printf("%s: %s\n", argv[i], probe.describe(x, y, z).c_str());
  }
  return 0;
}
