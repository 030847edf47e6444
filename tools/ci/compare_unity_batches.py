#!/usr/bin/env python3
"""Checks that compiling test sources in unity batches (KVR_UNITY) changed no name lookup.

Usage: tools/ci/compare_unity_batches.py BUILD [JOBS [PART OF A BATCH'S PATH]]

For every unity batch of a test program in BUILD (compile_commands.json), compiles the batch and
each of its files alone with the batch's own command at -O0 (a section per function), and compares
the batch object's symbols (`nm -C`, defined and undefined) and what each of its functions
references with the union of its files' objects. A file-scope using directive, macro, overload or
specialisation that reaches the files after it in a batch changes which function a call names,
which shows as a reference only one side has. Prints each batch that differs (and the warnings
that differ, as notes), and exits 1 if any differs in its symbols or references.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# What names the translation unit itself rather than anything in it.
# and the compiler's numbered local constants (C.12.0, CSWTCH.34), numbered per translation unit.
TU_NAMES = re.compile(r"^(_GLOBAL__sub_I_|_GLOBAL__sub_D_|__static_initialization_and_destruction_"
                      r"|(C|CSWTCH)\.\d+(\.\d+)?$)")

# Assembler labels of constants, and unnamed types, which the compiler numbers per translation unit.
LOCAL_LABEL = re.compile(r"^\.L")
# The sanitizers' runtime: which of its entries a function calls follows from its frame's size and
# its callees, not from name lookup.
RUNTIME_CALL = re.compile(r"^__(asan|ubsan|tsan|sanitizer)_\w+$")
ANONYMOUS = re.compile(r"\._anon_\d+")


def symbols(obj):
    """(defined, undefined) symbol names of OBJ, demangled."""
    out = subprocess.run(["nm", "-C", obj], capture_output=True, text=True, check=True)
    defined, undefined = set(), set()
    for line in out.stdout.splitlines():
        # "VALUE KIND NAME", VALUE blank for an undefined symbol.
        if len(line) < 20:
            continue
        value, kind, name = line[:16].strip(), line[17], line[19:]
        if TU_NAMES.match(name) or LOCAL_LABEL.match(name) or (not value and RUNTIME_CALL.match(name)):
            continue
        name = ANONYMOUS.sub("._anon_", name)
        (defined if value else undefined).add(name)
    return defined, undefined - defined


RELOCATION = re.compile(r"R_X86_64_\w+\s+(\S+?)(?:[+-]0x[0-9a-f]+)?$")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
SECTION = re.compile(r"^\.(?:text|data|bss|rodata|tbss|tdata)(?:\.rel)?(?:\.ro)?(?:\.local)?\.(_Z.*|[A-Za-z_].*)$")


# The exception runtime: whether one copy of an inline function has a cleanup path depends on
# what the translation unit knows of the callees' noexcept, not on which function a call names.
EH_RUNTIME = re.compile(r"^(_Unwind_Resume|__cxa_\w+|__gxx_personality_v0|std::terminate\(\)"
                        r"|operator delete\(void\*, void\*\))$")


def demangled(names):
    names = sorted(names)
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True, text=True, check=True)
    return dict(zip(names, (ANONYMOUS.sub("._anon_", n) for n in out.stdout.splitlines())))


def references(obj):
    """{function: what it references}, demangled: the calls and loads each function's code makes."""
    out = subprocess.run(["objdump", "-dr", "--no-show-raw-insn", obj], capture_output=True, text=True, check=True)
    found = {}
    current = None
    for line in out.stdout.splitlines():
        function = FUNCTION.match(line)
        if function:
            current = found.setdefault(function.group(1), set())
            continue
        relocation = RELOCATION.search(line)
        if relocation and current is not None:
            target = relocation.group(1)
            if ".L" in target:
                continue  # a local label, numbered per translation unit (a constant, the sanitizers' data)
            section = SECTION.match(target)
            if section:
                target = section.group(1)
            elif target.startswith("."):
                continue  # string literals and other unnamed constants
            current.add(target)
    names = demangled(set(found) | set().union(*found.values()) if found else set())
    result = {}
    for function, targets in found.items():
        name = names[function]
        if TU_NAMES.match(name):
            continue
        result.setdefault(name, set()).update(names[t] for t in targets
                                              if not (TU_NAMES.match(names[t]) or EH_RUNTIME.match(names[t])
                                                      or RUNTIME_CALL.match(names[t])))
    return result


def compile_one(words, source, directory, out):
    command = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word == "-o":
            skip = True
            command += ["-o", out]
        elif word == "-c":
            skip = True
            command += ["-c", source]
        elif re.fullmatch(r"-O[0-3gsz]?", word):
            command.append("-O0")
        elif word.startswith("-g"):
            continue
        else:
            command.append(word)
    # A section per function and per variable: a reference then names what it reaches, even a
    # file-local function or constant.
    command[1:1] = ["-ffunction-sections", "-fdata-sections"]
    done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    warnings = [l for l in done.stderr.splitlines() if "warning:" in l and "Winvalid-pch" not in l
                and "cmake_pch" not in l]
    return done.returncode, done.stderr if done.returncode else "", warnings


def compare(entry, scratch):
    words = shlex.split(entry["command"])
    with open(entry["file"]) as f:
        members = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
    base = os.path.join(scratch, re.sub(r"[^A-Za-z0-9]+", "_", entry["file"]))
    rc, err, batch_warnings = compile_one(words, entry["file"], entry["directory"], base + ".o")
    if rc:
        return entry["file"], members, ["batch does not compile: " + err], []
    defined, undefined = symbols(base + ".o")
    calls = references(base + ".o")
    all_calls = {}
    all_defined, all_undefined = set(), set()
    member_warnings = []
    for i, member in enumerate(members):
        rc, err, warnings = compile_one(words, member, entry["directory"], "%s.%d.o" % (base, i))
        if rc:
            return entry["file"], members, ["%s does not compile alone: %s" % (member, err)], []
        member_warnings += warnings
        d, u = symbols("%s.%d.o" % (base, i))
        for function, targets in references("%s.%d.o" % (base, i)).items():
            all_calls.setdefault(function, set()).update(targets)
        all_defined |= d
        all_undefined |= u
    all_undefined -= all_defined
    differences = []
    for name in sorted(defined - all_defined):
        differences.append("defined only in the batch: " + name)
    for name in sorted(all_defined - defined):
        differences.append("defined only in the files alone: " + name)
    for name in sorted(undefined - all_undefined):
        differences.append("referenced only in the batch: " + name)
    for name in sorted(all_undefined - undefined):
        differences.append("referenced only in the files alone: " + name)
    for function in sorted(set(calls) & set(all_calls)):
        for name in sorted(calls[function] - all_calls[function]):
            differences.append("%s references, only in the batch: %s" % (function, name))
        for name in sorted(all_calls[function] - calls[function]):
            differences.append("%s references, only alone: %s" % (function, name))
    norm = lambda ws: sorted(set(re.sub(r"^.*?(/tests/)", r"\1", w) for w in ws))
    extra_warnings = sorted(set(norm(batch_warnings)) ^ set(norm(member_warnings)))
    return entry["file"], members, differences, extra_warnings


def main():
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        source = next(l.split("=", 1)[1].strip() for l in f if l.startswith("CMAKE_HOME_DIRECTORY:INTERNAL="))
    batches = [e for e in entries if "/Unity/unity_" in e["file"]
               and os.path.relpath(e["file"], build).startswith("tests/")
               and (len(sys.argv) < 4 or sys.argv[3] in e["file"])]
    differ = 0
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for file, members, differences, warnings in pool.map(lambda e: compare(e, scratch), batches):
            if differences or warnings:
                differ += 1 if differences else 0
                print("%s (%s):" % (os.path.relpath(file, build),
                                    " ".join(os.path.relpath(m, source) for m in members)))
                for line in differences:
                    print("  " + line)
                for line in warnings:
                    print("  warning differs: " + line)
    print("%d test batches compared, %d differ in their symbols" % (len(batches), differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
