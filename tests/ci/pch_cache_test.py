#!/usr/bin/env python3
"""The precompiled headers of cmake/KvrTesting.cmake over ccache, as CI meets them: a small project
whose one target makes a header and another reads it is configured and built in a fresh tree twice
at the same path over one cache, with each compiler of the trees. The second build takes every
compile from the cache.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

CMAKE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake")
CMAKE = os.environ.get("CMAKE", "cmake")

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(pch_cache CXX)
set(CMAKE_CXX_STANDARD 20)
find_program(KVR_CCACHE ccache REQUIRED)
list(APPEND CMAKE_MODULE_PATH "{cmake_dir}")
include(KvrTesting)
add_library(maker OBJECT maker.cpp)
target_precompile_headers(maker PRIVATE <map> <string> <vector>)
kvr_pch_maker(maker)
add_library(reader OBJECT reader.cpp)
target_precompile_headers(reader REUSE_FROM maker)
kvr_pch_readers(reader)
"""
READER = """int Count(const std::map<std::string, std::vector<int>>& m) {
  int n = 0;
  for (const auto& [k, v] : m) n += static_cast<int>(k.size() + v.size());
  return n;
}
"""
# The header, the maker's own object and the reader's.
COMPILES = 3


class PchCacheTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="pch_cache_test.")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.src = os.path.join(self.root, "src")
        os.makedirs(self.src)
        with open(os.path.join(self.src, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT.format(cmake_dir=os.path.abspath(CMAKE_DIR)))
        with open(os.path.join(self.src, "maker.cpp"), "w") as f:
            f.write("int Maker() { return 1; }\n")
        with open(os.path.join(self.src, "reader.cpp"), "w") as f:
            f.write(READER)
        # tools/dev.sh's settings, over a cache of this test's own.
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("CCACHE_")}
        self.env.update(CCACHE_DIR=os.path.join(self.root, "cache"), CCACHE_BASEDIR=self.src,
                        CCACHE_NOHASHDIR="true", CCACHE_COMPILERCHECK="content", CCACHE_DEPEND="1")

    def run_tool(self, *args):
        p = subprocess.run(args, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           timeout=300)
        self.assertEqual(p.returncode, 0, p.stdout)
        return p.stdout

    def stats(self):
        out = self.run_tool("ccache", "--print-stats")
        return {k: int(v) for k, v in (line.split("\t") for line in out.splitlines() if "\t" in line)}

    def test_a_fresh_tree_takes_every_compile_from_a_warm_cache(self):
        for compiler in ("clang++-14", "g++"):
            with self.subTest(compiler=compiler):
                shutil.rmtree(self.env["CCACHE_DIR"], True)
                tree = os.path.join(self.root, "build")
                for build in ("cold", "warm"):
                    shutil.rmtree(tree, True)
                    self.run_tool(CMAKE, "-S", self.src, "-B", tree, "-G", "Ninja", f"-DCMAKE_CXX_COMPILER={compiler}")
                    self.run_tool("ccache", "-z")
                    out = self.run_tool(CMAKE, "--build", tree)
                    self.assertNotIn("warning", out)
                s = self.stats()
                hits = s.get("direct_cache_hit", 0) + s.get("preprocessed_cache_hit", 0)
                self.assertEqual((hits, s.get("cache_miss", 0)), (COMPILES, 0), s)


if __name__ == "__main__":
    unittest.main()
