#!/usr/bin/env python3
"""Checks that the folders are layers: reads every quoted #include of the C++ sources and resource
scripts and compares the folders they join with the table of layers in docs/architecture.md.

A file may include files of its own folder and of folders on lower layers only; the table lists,
for each folder, the folders its files include, and the includes must be exactly those. A folder is
a top-level folder, or a folder inside one that has a row of its own (apps/gimp/): its files then
belong to it, not to the folder above; no circle may join two folders at any depth (tests/gimp and tests/fuzz count as two). Every
quoted include must name a file of the repository, and engine/ includes no system header beyond
the standard library. Prints the edges between the folders, one
line per check and "N passed, M failed" last.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = "docs/architecture.md"
MARKER = "<!-- layers:"
CODE = (".c", ".cpp", ".h", ".hpp", ".inc", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM = re.compile(r"^\s*#\s*include\s+<([^>]+)>")
# The engine is portable: the C and C++ standard libraries and the processor's intrinsics only.
STANDARD = set("""assert.h ctype.h errno.h float.h inttypes.h limits.h math.h setjmp.h stdarg.h stdbool.h
stddef.h stdint.h stdio.h stdlib.h string.h time.h cassert cctype cerrno cfloat cinttypes climits cmath
cstdarg cstddef cstdint cstdio cstdlib cstring ctime algorithm array atomic bitset functional initializer_list
iterator limits memory new numeric type_traits utility vector""".split())
INTRINSICS = re.compile(r"^[a-z]*intrin\.h$")
ROW = re.compile(r"^(\d+)\s+([a-z0-9_]+(?:/[a-z0-9_]+)*)/\s*(?:->\s*(.*))?$")

passed = failed = 0


def report(ok, what, details=()):
    global passed, failed
    if ok:
        passed += 1
        print("PASS " + what)
    else:
        failed += 1
        print("FAIL " + what)
        for d in list(details)[:20]:
            print("     " + d)


def repository_files():
    try:
        out = subprocess.run(["git", "-C", ROOT, "ls-files", "-co", "--exclude-standard"], check=True,
                             capture_output=True, text=True).stdout
        files = [f for f in out.splitlines() if os.path.isfile(os.path.join(ROOT, f))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for top, dirs, names in os.walk(ROOT):
            dirs[:] = [d for d in dirs if not (top == ROOT and d in (".git", "build", "out", "dist"))]
            files += [os.path.relpath(os.path.join(top, n), ROOT) for n in names]
    return sorted(f.replace(os.sep, "/") for f in files)


def read_table():
    """The layer table: {folder: (layer, {included folders})}, or None with the reason."""
    path = os.path.join(ROOT, DOC)
    if not os.path.exists(path):
        return None, "%s is missing" % DOC
    lines = open(path, encoding="utf-8").read().splitlines()
    at = next((i for i, l in enumerate(lines) if l.startswith(MARKER)), None)
    if at is None or at + 1 >= len(lines) or not lines[at + 1].startswith("```"):
        return None, "%s has no fenced block after a line starting with %r" % (DOC, MARKER)
    table = {}
    for line in lines[at + 2:]:
        if line.startswith("```"):
            return table, None
        if not line.strip():
            continue
        m = ROW.match(line.strip())
        if not m:
            return None, "%s: a line of the table that reads %r" % (DOC, line)
        below = {w.rstrip("/") for w in (m.group(3) or "").split()}
        table[m.group(2)] = (int(m.group(1)), below)
    return None, "%s: the table's block does not end" % DOC


def resolve(source, name, files):
    """Where the compiler finds a quoted include: beside the source first, then from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), name)).replace(os.sep, "/")
    if beside in files:
        return beside
    from_root = os.path.normpath(name).replace(os.sep, "/")
    return from_root if from_root in files else None


# The folders inside top-level folders that have a row of their own (set from the table).
INNER_ROWS = []


def top(path):
    """The folder of the table a file belongs to: the deepest row that holds it, else its top-level folder."""
    for inner in INNER_ROWS:
        if path.startswith(inner + "/"):
            return inner
    return path.split("/", 1)[0] if "/" in path else ""


def circles(edges):
    """Strongly connected components of more than one folder (Tarjan)."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]
    sys.setrecursionlimit(10000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main():
    table, why = read_table()
    INNER_ROWS[:] = sorted((d for d in (table or {}) if "/" in d), key=len, reverse=True)
    files = repository_files()
    fileset = set(files)
    code = [f for f in files if f.endswith(CODE) and "/" in f]

    unresolved = []
    platform = []
    includes = []  # (source, target)
    for f in code:
        try:
            text = open(os.path.join(ROOT, f), encoding="utf-8", errors="replace").read().splitlines()
        except OSError:
            continue
        for number, line in enumerate(text, 1):
            m = SYSTEM.match(line)
            if m and top(f) == "engine" and m.group(1) not in STANDARD and not INTRINSICS.match(m.group(1)):
                platform.append("%s:%d: <%s>" % (f, number, m.group(1)))
            m = INCLUDE.match(line)
            if not m:
                continue
            target = resolve(f, m.group(1), fileset)
            if target is None:
                unresolved.append('%s:%d: "%s"' % (f, number, m.group(1)))
            else:
                includes.append((f, target))

    # Edges between top-level folders, with their number of includes and an example each.
    edges, example = {}, {}
    for source, target in includes:
        a, b = top(source), top(target)
        if a != b:
            edges.setdefault(a, {}).setdefault(b, 0)
            edges[a][b] += 1
            example.setdefault((a, b), "%s includes %s" % (source, target))

    layer = {folder: row[0] for folder, row in (table or {}).items()}
    # The edges, top layer first, as the diagram reads.
    print("folders and the folders their files include (number of includes):")
    order = sorted({top(f) for f in code}, key=lambda d: (-layer.get(d, -1), d))
    for a in order:
        below = edges.get(a, {})
        targets = sorted(below, key=lambda d: (-layer.get(d, -1), d))
        print("  %-12s -> %s" % (a + "/", " ".join("%s/ (%d)" % (b, below[b]) for b in targets) or "nothing"))
    inner = {}
    for source, target in includes:
        a, b = os.path.dirname(source), os.path.dirname(target)
        if a != b and top(source) == top(target) and "/" in a and "/" in b:
            inner.setdefault((a, b), 0)
            inner[(a, b)] += 1
    for (a, b), n in sorted(inner.items()):
        print("  inside %s/: %s/ -> %s/ (%d)" % (top(a), a, b, n))

    report(not unresolved, "every quoted include names a file of the repository", unresolved)
    report(not platform, "engine/ includes only the standard library and the processor's intrinsics", platform)
    if table is None:
        report(False, "the table of layers in %s can be read" % DOC, [why])
        print("%d passed, %d failed" % (passed, failed))
        return 1

    folders = sorted({top(f) for f in code})
    unplaced = [d + "/" for d in folders if d not in table]
    gone = [d + "/" for d in sorted(table) if not os.path.isdir(os.path.join(ROOT, d))]
    report(not unplaced and not gone, "every folder with code has a layer in %s, and every folder there exists" % DOC,
           ["%s is on no layer" % d for d in unplaced] + ["%s is in the table but not in the repository" % d for d in gone])

    against = []
    for (a, b), text in sorted(example.items()):
        if a in layer and b in layer and layer[b] >= layer[a]:
            against.append("%s/ (layer %d) -> %s/ (layer %d): %s" % (a, layer[a], b, layer[b], text))
    for a, (n, below) in sorted(table.items()):
        for b in sorted(below):
            if b in layer and layer[b] >= n:
                against.append("the table lets %s/ (layer %d) include %s/ (layer %d)" % (a, n, b, layer[b]))
    report(not against, "every include points into its own folder or down to a lower layer", against)

    differ = []
    for a in sorted(set(table) | set(edges)):
        listed = table.get(a, (0, set()))[1]
        actual = set(edges.get(a, {}))
        for b in sorted(actual - listed):
            differ.append("%s/ -> %s/ is not in the table: %s" % (a, b, example[(a, b)]))
        for b in sorted(listed - actual):
            differ.append("the table lists %s/ -> %s/, which no include makes" % (a, b))
    report(not differ, "the includes between folders are those the table in %s lists" % DOC, differ)

    graph = {}
    for source, target in includes:
        a, b = os.path.dirname(source), os.path.dirname(target)
        if a != b:
            graph.setdefault(a, set()).add(b)
    loops = circles(graph)
    report(not loops, "no circle between folders, at any depth",
           ["a circle through " + ", ".join(d + "/" for d in c) for c in loops])

    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
