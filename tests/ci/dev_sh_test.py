#!/usr/bin/env python3
"""tools/dev.sh `test` over stand-in trees: CMake, CTest and the compiler are small scripts, ninja is
the real one, so that the sanitizer trees' background build, its failures, its stop on a signal and
the per-step times are those of the script itself.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dev.sh")

# configure writes a tree of two objects; --build runs ninja in it.
CMAKE = r"""#!/usr/bin/env bash
if [ "$1" = --build ]; then
    dir=$2; shift 2; args=()
    for a in "$@"; do [ "$a" = --target ] || args+=("$a"); done
    exec ninja -C "$dir" "${args[@]}"
fi
while [ $# -gt 0 ]; do [ "$1" = -B ] && dir=$2; shift; done
mkdir -p "$dir"
printf 'rule cc\n  command = compile $out\nbuild a.o: cc\nbuild b.o: cc\nbuild kvr_tests: phony a.o b.o\ndefault kvr_tests\n' >"$dir/build.ninja"
"""
# A compile: leaves in FAKE_DIR the ccache settings of its environment, fails in the tree named by
# FAKE_FAIL, sleeps in the sanitizer trees when FAKE_HOLD is set (its pid left in FAKE_DIR), else uses
# FAKE_BURN seconds of processor time there.
COMPILE = r"""#!/usr/bin/env bash
tree=$(basename "$PWD")
touch "$FAKE_DIR/started-$tree-$1"
echo "CCACHE_DEPEND=${CCACHE_DEPEND-unset} CCACHE_NODEPEND=${CCACHE_NODEPEND-unset}" >"$FAKE_DIR/ccache-env-$tree"
[ "$tree" != "${FAKE_FAIL:-}" ] || { echo "error: fault put in $tree/$1" >&2; exit 1; }
if [ "$tree" != build ]; then
    if [ -n "${FAKE_HOLD:-}" ]; then echo $$ >>"$FAKE_DIR/held"; exec sleep 600; fi
    python3 -c "import time
while time.process_time() < ${FAKE_BURN:-0}: pass"
fi
: >"$1"
"""
# The tests of the tree FAKE_CTEST_HOLD names (the plain tree's by default) wait for the files
# FAKE_CTEST_UNTIL names, and a second more, having left the file ctest-held-TREE in FAKE_DIR. In the
# tree FAKE_CTEST_FAIL names, two of three entries fail (one times out) between passing ones, as
# `ctest -j --output-on-failure` prints them; in the tree FAKE_CTEST_CUT names, ctest is killed
# within the output of the second.
CTEST = r"""#!/usr/bin/env bash
tree=$(basename "$PWD")
if [ "$tree" = "${FAKE_CTEST_HOLD:-build}" ] && [ -n "${FAKE_CTEST_UNTIL:-}" ]; then
    touch "$FAKE_DIR/ctest-held-$tree"
    for f in $FAKE_CTEST_UNTIL; do while [ ! -e "$f" ]; do sleep 0.1; done; done
    sleep 1
fi
if [ "$tree" = "${FAKE_CTEST_CUT:-}" ]; then
    printf '    Start 1: one_test\n1/2 Test #1: one_test ....***Failed    0.20 sec\none.cpp:3: Failure\n'
    printf '    Start 2: two_test\n2/2 Test #2: two_test ....***Timeout  60.00 sec\ntwo was '
    kill -KILL $$
fi
if [ "$tree" = "${FAKE_CTEST_FAIL:-}" ]; then
    cat <<'LOG'
    Start 2: two_test
    Start 3: three_test
1/3 Test #2: two_test .........................***Failed    0.20 sec
early line of two
two.cpp:9: Failure
    Start 1: one_test
2/3 Test #1: one_test .........................   Passed    0.10 sec
3/3 Test #3: three_test .......................***Timeout  60.00 sec
three's last words

33% tests passed, 2 tests failed out of 3

The following tests FAILED:
	  2 - two_test (Failed)
	  3 - three_test (Timeout)
LOG
    exit 8
fi
echo "100% tests passed, 0 tests failed out of 3"
"""
# `ccache -p` gives the origin of depend_mode as FAKE_CCACHE_DEPEND_MODE says (a ccache.conf's path,
# or the default).
CCACHE = r"""#!/usr/bin/env bash
[ "$1" != -p ] || echo "(${FAKE_CCACHE_DEPEND_MODE:-default}) depend_mode = false"
"""


# Signals to the script: to it alone (a plain kill), or to its whole group (Ctrl-C, a CI runner's cancel).
SIGNALS = ((signal.SIGTERM, False), (signal.SIGINT, True), (signal.SIGTERM, True))


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] != "Z"


def wait_for(predicate, what, limit=60):
    end = time.monotonic() + limit
    while not predicate():
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


class DevShTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dev_sh_test.")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.makedirs(os.path.join(self.root, "tools", "setup"))
        shutil.copy(SOURCE, os.path.join(self.root, "tools", "dev.sh"))
        os.makedirs(os.path.join(self.root, "tools", "ci"))
        shutil.copy(os.path.join(os.path.dirname(SOURCE), "ci", "failed_output.py"), os.path.join(self.root, "tools", "ci"))
        with open(os.path.join(self.root, "tools", "setup", "setup-deps.sh"), "w") as f:
            f.write("true\n")
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        for name, text in (("cmake", CMAKE), ("compile", COMPILE), ("ctest", CTEST),
                           ("sudo", '#!/usr/bin/env bash\n"$@"\n'), ("ccache", CCACHE)):
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.tmp = os.path.join(self.root, "tmp")
        os.makedirs(self.tmp)
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], JOBS="2",
                        FAKE_DIR=self.root, TMPDIR=self.tmp)
        for name in ("CI", "CCACHE_DEPEND", "CCACHE_NODEPEND"):
            self.env.pop(name, None)

    def start(self, **env):
        return subprocess.Popen(["bash", os.path.join(self.root, "tools", "dev.sh"), "test"],
                                env=dict(self.env, **env), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, start_new_session=True)

    def run_script(self, **env):
        p = self.start(**env)
        out, _ = p.communicate(timeout=120)
        return p.returncode, out

    def signal_and_finish(self, p, sig, group, release):
        """Sends `sig` to the script alone or to its whole group (Ctrl-C, a CI runner's cancel), lets
        the held tests go on (the file `release`) and checks that the script failed."""
        if group:
            os.killpg(p.pid, sig)
        else:
            p.send_signal(sig)
        open(release, "w").close()
        out, _ = p.communicate(timeout=60)
        self.assertNotEqual(p.returncode, 0, out)

    def remove(self, *names):
        for name in names:
            if os.path.exists(os.path.join(self.root, name)):
                os.remove(os.path.join(self.root, name))

    def test_a_failed_build_fails_the_run(self):
        for tree in ("build", "build-asan", "build-tsan"):
            with self.subTest(tree=tree):
                shutil.rmtree(os.path.join(self.root, tree), True)
                code, out = self.run_script(FAKE_FAIL=tree)
                self.assertNotEqual(code, 0, out)
                self.assertIn(f"error: fault put in {tree}/", out)
                self.assertNotIn("tests: ", out)
                if tree == "build":
                    # No sanitizer tree was started behind a plain tree that did not build.
                    self.assertFalse([f for f in os.listdir(self.root) if f.startswith(("started-build-asan", "started-build-tsan"))])
                else:
                    self.assertIn("sanitizer trees did not build", out)
                self.assertEqual(os.listdir(self.tmp), [])

    def test_the_compiles_get_ccaches_depend_mode_unless_the_user_chose(self):
        # ccache refuses a false CCACHE_DEPEND (it names CCACHE_NODEPEND instead).
        cases = (({}, "CCACHE_DEPEND=1 CCACHE_NODEPEND=unset"),
                 ({"CCACHE_DEPEND": "true"}, "CCACHE_DEPEND=true CCACHE_NODEPEND=unset"),
                 ({"CCACHE_NODEPEND": "1"}, "CCACHE_DEPEND=unset CCACHE_NODEPEND=1"),
                 ({"CCACHE_DEPEND": "False"}, "CCACHE_DEPEND=unset CCACHE_NODEPEND=1"),
                 ({"CCACHE_DEPEND": "0"}, "CCACHE_DEPEND=unset CCACHE_NODEPEND=1"),
                 ({"FAKE_CCACHE_DEPEND_MODE": "/etc/ccache.conf"}, "CCACHE_DEPEND=unset CCACHE_NODEPEND=unset"))
        for env, expected in cases:
            with self.subTest(env=env):
                trees = ("build", "build-asan", "build-tsan")
                for tree in trees:
                    shutil.rmtree(os.path.join(self.root, tree), True)
                    self.remove(f"ccache-env-{tree}")
                code, out = self.run_script(**env)
                self.assertEqual(code, 0, out)
                for tree in trees:
                    with open(os.path.join(self.root, f"ccache-env-{tree}")) as f:
                        self.assertEqual(f.read().strip(), expected, tree)

    def test_a_signal_to_the_script_stops_the_background_build(self):
        release = os.path.join(self.root, "release")
        for sig, group in SIGNALS:
            with self.subTest(signal=sig.name, group=group):
                self.remove("held", "release")
                for tree in ("build-asan", "build-tsan"):
                    shutil.rmtree(os.path.join(self.root, tree), True)
                p = self.start(FAKE_HOLD="1", FAKE_CTEST_UNTIL=release)
                held = os.path.join(self.root, "held")
                pids = []
                try:
                    wait_for(lambda: os.path.exists(held), "a held compile")
                    with open(held) as f:
                        pids = [int(x) for x in f.read().split()]
                    self.signal_and_finish(p, sig, group, release)
                    wait_for(lambda: not any(alive(x) for x in pids), "the held compiles to stop", 30)
                    self.assertEqual(os.listdir(self.tmp), [])
                finally:
                    for pid in pids:
                        if alive(pid):
                            os.kill(pid, signal.SIGKILL)
                    if p.poll() is None:
                        os.killpg(p.pid, signal.SIGKILL)
                        p.wait()

    def test_the_step_table_gives_the_sanitizer_build_its_own_processor_time(self):
        # The background build ends before the plain tree's tests do: its processor time is still
        # its own row's, not the tests'.
        done = " ".join(os.path.join(self.root, "build-tsan", o) for o in ("a.o", "b.o"))
        code, out = self.run_script(FAKE_BURN="0.6", FAKE_CTEST_UNTIL=done)
        self.assertEqual(code, 0, out)
        rows = {m.group(1).strip(): int(m.group(2))
                for m in re.finditer(r"^(\S[^\n]*?)\s+\d+ s wall\s+(\d+) s CPU$", out, re.M)}
        # Four compiles of 0.6 s each.
        self.assertGreaterEqual(rows["build sanitizers"], 2, out)
        self.assertLessEqual(rows["ctest build"], 1, out)
        self.assertIn("tests: 12 passed, 0 failed", out)

    def test_the_failed_entries_output_is_printed_again_at_the_end(self):
        code, out = self.run_script(FAKE_CTEST_FAIL="build-tsan")
        self.assertNotEqual(code, 0, out)
        self.assertIn("tests: 10 passed, 2 failed", out)
        # After the last tree's tests, before the step table: each failed entry with its own lines.
        tail = out[out.index("== ctest in build-asan -j 2 -L ^fuzz$"):]
        again = tail[tail.index("== build-tsan: two_test (Failed)"):tail.index("== time per step")]
        self.assertIn("early line of two\ntwo.cpp:9: Failure\n== build-tsan: three_test (Timeout)", again)
        self.assertTrue(again.endswith("three's last words\n"), again)
        self.assertNotIn("one_test", again)
        self.assertEqual(os.listdir(self.tmp), [])

    def test_a_ctest_killed_within_an_output_fails_the_run_and_shows_what_it_printed(self):
        code, out = self.run_script(FAKE_CTEST_CUT="build-asan")
        self.assertNotEqual(code, 0, out)
        again = out[out.rindex("== build-asan: ctest ended without its summary"):out.index("== time per step")]
        self.assertEqual(again, "== build-asan: ctest ended without its summary\n"
                                "== build-asan: one_test (Failed), its last 1 of 1 lines\none.cpp:3: Failure\n"
                                "== build-asan: two_test (Timeout), its last 1 of 1 lines\ntwo was \n", out)
        self.assertEqual(os.listdir(self.tmp), [])

    def test_a_signal_in_a_later_trees_tests_leaves_no_temporary_file(self):
        # The plain tree's failures are kept for the end when the signal comes.
        release = os.path.join(self.root, "release")
        for sig, group in SIGNALS:
            with self.subTest(signal=sig.name, group=group):
                self.remove("release", "ctest-held-build-tsan")
                p = self.start(FAKE_CTEST_FAIL="build", FAKE_CTEST_HOLD="build-tsan", FAKE_CTEST_UNTIL=release)
                try:
                    wait_for(lambda: os.path.exists(os.path.join(self.root, "ctest-held-build-tsan")), "build-tsan's tests")
                    self.assertTrue(os.listdir(self.tmp))
                    self.signal_and_finish(p, sig, group, release)
                    self.assertEqual(os.listdir(self.tmp), [])
                finally:
                    if p.poll() is None:
                        os.killpg(p.pid, signal.SIGKILL)
                        p.wait()


if __name__ == "__main__":
    unittest.main()
