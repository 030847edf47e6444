#!/usr/bin/env python3
"""tools/ci/static_init_diff.py finds every archive member that runs code at start-up, whatever
its initialiser is named."""
import importlib.util
import os
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CXX = os.environ.get("CXX", "c++")
spec = importlib.util.spec_from_file_location("static_init_diff", os.path.join(ROOT, "tools", "ci", "static_init_diff.py"))
static_init_diff = importlib.util.module_from_spec(spec)
spec.loader.exec_module(static_init_diff)

# (member, source, runs code at start-up)
MEMBERS = [
    ("plain.o", "int plain() { return 1; }\n", False),
    ("constant.o", "struct C { int v; };\nconstexpr C kC{2};\nint constant() { return kC.v; }\n", False),
    ("dynamic.o", "int next();\nint g_dynamic = next();\n", True),
    ("priority.o", "struct S { S(); };\n__attribute__((init_priority(200))) S g_started;\nint priority() { return 3; }\n", True),
    ("function.o", "extern int g_started_count;\n__attribute__((constructor)) static void start() { ++g_started_count; }\n"
                   "int function() { return 4; }\n", True),
]


class InitialisingMembers(unittest.TestCase):
    def test_members(self):
        with tempfile.TemporaryDirectory() as folder:
            objects = []
            for member, text, _ in MEMBERS:
                source = os.path.join(folder, member[:-2] + ".cpp")
                with open(source, "w") as f:
                    f.write(text)
                objects.append(os.path.join(folder, member))
                subprocess.run([CXX, "-O2", "-c", source, "-o", objects[-1]], check=True)
            archive = os.path.join(folder, "libmembers.a")
            subprocess.run(["ar", "rcs", archive] + objects, check=True)
            expected = {member for member, _, runs in MEMBERS if runs}
            # The tree-wide listing, with the symbols that tell whether a program links a member.
            listed = static_init_diff.init_members(folder)
            self.assertEqual({member for _, member in listed}, expected)
            self.assertEqual(listed[("libmembers.a", "priority.o")], {"_Z8priorityv", "g_started"})


if __name__ == "__main__":
    unittest.main()
