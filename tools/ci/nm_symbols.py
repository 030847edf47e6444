"""The external symbols object files and archives define, read with nm: shared by the CI checks."""
import subprocess
import sys

STRONG = set("ABCDGRSTi")
WEAK = set("VWuvw")


def definitions(paths):
    """{path: {symbol: (strong, member)}} of the external symbols the files define; member is the
    archive member ("" for a plain file), the one with a strong definition where there is one."""
    out = subprocess.run(["nm", "-A", "-P", "-g", "--defined-only"] + list(paths),
                         capture_output=True, text=True)
    found = {path: {} for path in paths}
    for line in out.stdout.splitlines():
        place, _, rest = line.rpartition(": ")
        fields = rest.split()
        if not place or len(fields) < 2:
            continue
        symbol, kind = fields[0], fields[1]
        if kind not in STRONG and kind not in WEAK:
            continue
        path, member = place, ""
        if place.endswith("]") and "[" in place:
            path, _, member = place[:-1].rpartition("[")
        defs = found.get(path)
        if defs is None:
            continue
        strong = kind in STRONG
        if symbol not in defs or (strong and not defs[symbol][0]):
            defs[symbol] = (strong, member)
    if out.returncode != 0 and not out.stdout:
        sys.exit("nm failed: %s" % out.stderr.strip())
    return found
