#!/usr/bin/env python3
"""A program registered with SPLIT (kvr_add_test) has one CTest entry per case, NAME.Case: between
them its entries run every case the program holds, each exactly once.

Usage: split_cases_test.py BUILD_DIR (run by CTest in the tree it checks).
"""
import json
import os
import subprocess
import sys
import unittest

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.getcwd()


def listed_cases(program, env, cwd):
    run_env = dict(os.environ)
    run_env.update(env)
    out = subprocess.run([program, "--gtest_list_tests"], env=run_env, cwd=cwd, check=True,
                         capture_output=True, text=True, timeout=60).stdout
    cases, suite = [], ""
    for line in out.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        name = line.split("#")[0].strip()
        if not line.startswith(" "):
            suite = name
        else:
            cases.append(suite + name)
    return cases


def split_groups():
    listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=BUILD, check=True,
                                        capture_output=True, text=True).stdout)
    groups = {}
    for test in listing["tests"]:
        program = next((w for w in reversed(test.get("command", [])) if os.path.isabs(w) and os.path.isfile(w) and os.access(w, os.X_OK)), None)
        if program is None or not test["name"].startswith(os.path.basename(program) + "."):
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        env = dict(item.partition("=")[::2] for item in props.get("ENVIRONMENT", []))
        groups.setdefault(program, []).append((test["name"], env, props.get("WORKING_DIRECTORY", BUILD)))
    return groups


class SplitEntries(unittest.TestCase):
    def test_every_case_once(self):
        groups = split_groups()
        self.assertTrue(groups, "no SPLIT program in " + BUILD)
        for program, entries in groups.items():
            with self.subTest(program=os.path.basename(program)):
                _, env, cwd = entries[0]
                whole = {k: v for k, v in env.items() if k != "GTEST_FILTER"}
                every = listed_cases(program, whole, cwd)
                ran = []
                for name, env, cwd in entries:
                    cases = listed_cases(program, env, cwd)
                    self.assertTrue(cases, name + " runs no case")
                    ran += cases
                self.assertEqual(sorted(ran), sorted(every))


if __name__ == "__main__":
    unittest.main()
