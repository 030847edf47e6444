// The disc of the DVD tests: the sample disc plus a folder "d" for path cases, written as the image
// kind that image_kind() names and offered to the disc search through KVR_PORT_DISC.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "port/console/dvd/dvd.h"
#include "port/disc/disc.h"
#include "port/disc/disc_search.h"
#include "port/disc/tvd_tck_reader.h"
#include "tests/port/disc/disc_test_util.h"
#include "tools/fixtures/disc/disc_fixtures.h"

namespace dvd_test {

namespace fx = fixtures::disc;

struct TestDisc {
  fx::DiscLayout layout;
  fx::Disc disc;
  std::string kind;
  std::string path;        // what KVR_PORT_DISC names
  std::string plain_path;  // the same disc as a plain image
  bool folder = false;
};

inline fx::DiscLayout test_layout() {
  fx::DiscLayout layout = fx::sample_disc_layout("RQVE5X", 0x400000);
  layout.files.push_back({"d/f.arc", fx::Bytes(0x1234, 0x5A)});
  layout.files.push_back({"d/sub/g.bin", fx::Bytes(0x40, 0x11)});
  layout.files.push_back({"d/Z_last.bin", fx::Bytes(0x10, 0x22)});
  for (std::size_t i = 0; i < layout.files.back().contents.size(); ++i) layout.files.back().contents[i] = std::uint8_t(i);
  return layout;
}

// plain, ciso, tvd0 .. tvd5 (the compression type), tck, kxz or folder; set before the first
// test_disc().
inline std::string& image_kind() {
  static std::string kind = "plain";
  return kind;
}

// Writes the disc once per process and points the disc search at it.
inline const TestDisc& test_disc() {
  static const TestDisc disc = [] {
    TestDisc d;
    d.kind = image_kind();
    d.layout = test_layout();
    d.disc = fx::make_plain_disc(d.layout);
    d.plain_path = disc_test::scratch_file("disc.iso", d.disc.bytes);
    if (d.kind == "plain") {
      d.path = d.plain_path;
    } else if (d.kind == "ciso") {
      d.path = disc_test::scratch_file("disc.ciso", fx::make_ciso(d.disc.bytes, 0x8000));
    } else if (d.kind == "kxz") {
      d.path = disc_test::scratch_file("disc.kxz", fx::make_kxz(d.disc.bytes, {}));
    } else if (d.kind == "tck") {
      fx::TvdOptions options;
      options.tck = true;
      d.path = disc_test::scratch_file("disc.tck", fx::make_tvd(d.disc, options));
    } else if (d.kind.rfind("tvd", 0) == 0) {
      fx::TvdOptions options;
      options.compression = static_cast<std::uint32_t>(std::stoul(d.kind.substr(3)));
      d.path = disc_test::scratch_file("disc.tvd", fx::make_tvd(d.disc, options));
    } else if (d.kind == "folder") {
      d.folder = true;
      d.path = disc_test::scratch_dir() + "/extracted";
      fx::write_extracted_folder(d.path, d.layout, d.disc);
    } else {
      std::fprintf(stderr, "unknown image kind \"%s\"\n", d.kind.c_str());
      std::abort();
    }
    setenv("KVR_PORT_DISC", d.path.c_str(), 1);
    return d;
  }();
  return disc;
}

// The file's bytes as the plain disc holds them.
inline const fx::Bytes* contents_of(const std::string& path) {
  for (const fx::DiscFile& f : test_disc().layout.files) {
    if (f.path == path) return &f.contents;
  }
  return nullptr;
}

}  // namespace dvd_test
