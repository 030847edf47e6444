#!/usr/bin/env python3
"""tools/ci/check_merged_symbols.py over small objects and an archive compiled here, in a folder
whose path holds a space, ':' and ',' (a clone may sit in one)."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "tools", "ci", "check_merged_symbols.py")
CXX = os.environ.get("CXX", "c++")

# (name, the first program's file, the second program's file, the archive's file, competes)
CASES = [
    ("a test file defines what an archive defines",
     "int shared_value() { return 1; }\n", "int other() { return 2; }\n",
     "int shared_value() { return 3; }\n", True),
    ("two programs' files define one global",
     "int g_count = 1;\n", "int g_count = 2;\n", "int unrelated() { return 0; }\n", True),
    ("a file's inline definition against an archive's out-of-line one",
     "inline int twice(int v) { return 2 * v; }\nint use_a() { return twice(1); }\n",
     "int other() { return 2; }\n", "int twice(int v) { return v + v; }\n", True),
    ("inline code every object carries",
     "inline int twice(int v) { return 2 * v; }\nint use_a() { return twice(1); }\n",
     "inline int twice(int v) { return 2 * v; }\nint use_b() { return twice(2); }\n",
     "inline int twice(int v) { return 2 * v; }\nint use_lib() { return twice(3); }\n", False),
]


def compile_object(folder, name, text):
    source = os.path.join(folder, name)
    with open(source, "w") as f:
        f.write(text)
    obj = source + ".o"
    subprocess.run([CXX, "-g1", "-O0", "-c", source, "-o", obj], check=True)
    return obj


class CheckMergedSymbols(unittest.TestCase):
    def test_cases(self):
        for name, first, second, library, competes in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory(suffix=" x:a,b") as folder:
                objects = [compile_object(folder, "a_test.cpp", first), compile_object(folder, "b_test.cpp", second)]
                archive = os.path.join(folder, "liblib.a")
                subprocess.run(["ar", "rcs", archive, compile_object(folder, "lib.cpp", library)], check=True)
                program = os.path.join(folder, "merged")
                with open(program, "w") as f:
                    f.write("program")
                inputs = os.path.join(folder, "merged.link-inputs")
                with open(inputs, "w") as f:
                    f.write("[program]\nmerged\n%s\n[build]\n%s\n[merged]\nprog_a=a_test.cpp\nprog_b=b_test.cpp\n"
                            "[objects]\n%s\n[archives]\n%s\n" % (program, folder, "\n".join(objects), archive))
                done = subprocess.run([sys.executable, CHECK, inputs, os.path.join(folder, "cache")],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 1 if competes else 0, done.stderr)
                self.assertEqual(os.path.exists(program), not competes)
                if competes:
                    lines = done.stderr.splitlines()
                    self.assertEqual(len(lines), 1, done.stderr)
                    # Names the test file and line, and the program to keep apart.
                    self.assertRegex(lines[0], r"(a_test|b_test)\.cpp:\d+ \(prog_[ab], (strong|weak)\)")
                    self.assertIn("keep prog_", lines[0])
                else:
                    self.assertEqual(done.stderr, "")


if __name__ == "__main__":
    unittest.main()
