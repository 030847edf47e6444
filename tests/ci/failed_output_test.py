#!/usr/bin/env python3
"""tools/ci/failed_output.py over the log of a real `ctest -j4 --output-on-failure` run of a small
project whose entries pass, fail, time out, crash, are not run, skipped or disabled, print a lot,
print bytes that are not UTF-8 or print lines shaped like ctest's own.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "ci", "failed_output.py")

# A ctest log as a test of a CI script prints it: none of its lines is the run's own (the last, long
# one's spaces once took the time of their cube).
INNER_LOG = r"""    Start 2: two_test
1/3 Test #2: two_test .........................***Failed    0.20 sec
      Start  1: passes
  1/15 Test  #1: passes ...........................   Passed    0.01 sec
33% tests passed, 2 tests failed out of 3
The following tests FAILED:
1/3 Test #2: two_test""" + " " * 20000 + "y"


def sh(command):
    return f"sh -c [=[{command}]=]"


# name: (command, properties, the status printed again (None: not printed), the lines printed
# again, after any others when the first is ...).
ENTRIES = {
    "passes": (sh("echo fine"), "", None, None),
    "split.Case/one": (sh("echo early; printf '%s\\n' \"$INNER\"; echo late; exit 1"), "", "Failed",
                       ["early"] + INNER_LOG.splitlines() + ["late"]),
    "with space": (sh("echo before the wait; exec sleep 60"), "TIMEOUT 1", "Timeout", ["before the wait"]),
    "segfaults": (sh("echo about to crash; kill -SEGV $$"), "", "Exception: SegFault", ["about to crash"]),
    "aborts": (sh("echo about to abort; kill -ABRT $$"), "", "Subprocess aborted Exception:", ["about to abort"]),
    "not found": ("/no/such/program", "", "Not Run", [..., "Unable to find executable: /no/such/program"]),
    "disabled": (sh("exit 1"), "DISABLED TRUE", None, None),
    "skipped": (sh("echo skipping; exit 77"), "SKIP_RETURN_CODE 77", None, None),
    "sets up": (sh("echo no fixture; exit 1"), "FIXTURES_SETUP fx", "Failed", ["no fixture"]),
    "needs set up": (sh("exit 0"), "FIXTURES_REQUIRED fx", "Not Run", ["Failed test dependencies: sets up"]),
    "many lines": (sh("seq 1 5000; exit 1"), "", "Failed", [str(i) for i in range(4941, 5001)]),
    "bytes": (sh("printf 'odd \\377\\376 bytes'; exit 1"), "", "Failed", [b"odd \xff\xfe bytes"]),
    # Its status takes three lines.
    "regex": (sh("echo nothing here"), 'PASS_REGULAR_EXPRESSION "ok;fine"',
              "Failed Required regular expression not found. Regex=[ok fine ]", ["nothing here"]),
}


class FailedOutputTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="failed_output_test.")
        lines = ["cmake_minimum_required(VERSION 3.19)", "project(entries NONE)", "enable_testing()"]
        for name, (command, props, _, _) in ENTRIES.items():
            lines.append(f'add_test(NAME "{name}" COMMAND {command})')
            if props:
                lines.append(f'set_tests_properties("{name}" PROPERTIES {props})')
        with open(os.path.join(cls.dir, "CMakeLists.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        build = os.path.join(cls.dir, "build")
        subprocess.run([os.environ.get("CMAKE", "cmake"), "-S", cls.dir, "-B", build], check=True, stdout=subprocess.DEVNULL)
        env = dict(os.environ, INNER=INNER_LOG)
        run = subprocess.run([os.environ.get("CTEST", "ctest"), "-j4", "--output-on-failure"], cwd=build, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        cls.log = os.path.join(cls.dir, "ctest.log")
        with open(cls.log, "wb") as f:
            f.write(run.stdout)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def printed(self, log, keep="60"):
        """{entry: (status, the count of its lines, the lines printed)} and the raw output."""
        run = subprocess.run([sys.executable, SCRIPT, log, "tree", keep], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        found, current = {}, None
        for line in run.stdout.split(b"\n")[:-1]:
            head = re.fullmatch(rb"== tree: (.*) \((.*)\), its last (\d+) of (\d+) lines", line)
            if head:
                current = head.group(1).decode()
                self.assertNotIn(current, found)
                found[current] = (head.group(2).decode(), int(head.group(4)), [])
            else:
                self.assertIsNotNone(current, line)
                found[current][2].append(line)
        return found, run.stdout

    def test_each_failed_entry_and_only_those_with_its_own_lines(self):
        found, _ = self.printed(self.log)
        with open(self.log, "rb") as f:
            log = f.read()
        for name, (_, _, status, lines) in ENTRIES.items():
            with self.subTest(entry=name):
                if status is None:
                    self.assertNotIn(name, found, log.decode(errors="replace")[-3000:])
                    continue
                self.assertIn(name, found, log.decode(errors="replace")[-3000:])
                self.assertEqual(found[name][0], status)
                want = [x if isinstance(x, bytes) else x.encode() for x in lines if x is not ...]
                self.assertEqual(found[name][2][-len(want):] if lines[0] is ... else found[name][2], want)
        self.assertEqual(found["many lines"][1], 5000)
        self.assertEqual(len(found), len([e for e in ENTRIES.values() if e[2] is not None]), sorted(found))

    def test_a_log_that_ends_within_an_output(self):
        # A killed ctest: its log stops within an entry's output, with no summary.
        with open(self.log, "rb") as f:
            log = f.read()
        cut = os.path.join(self.dir, "cut.log")
        with open(cut, "wb") as f:
            f.write(log[:log.index(b"\n2500\n") + 6])
        whole, _ = self.printed(self.log)
        found, _ = self.printed(cut)
        self.assertEqual(found["many lines"][1:], (2500, [str(i).encode() for i in range(2441, 2501)]))
        before = list(whole)[:list(whole).index("many lines")]
        self.assertEqual({name: whole[name] for name in before}, {name: found[name] for name in before})
        self.assertEqual(list(found)[-1], "many lines")

    def test_a_log_that_cannot_be_read(self):
        missing = os.path.join(self.dir, "no-such.log")
        run = subprocess.run([sys.executable, SCRIPT, missing, "tree"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stdout), (1, ""))
        self.assertIn(missing, run.stderr)


if __name__ == "__main__":
    unittest.main()
