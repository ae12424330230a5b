#!/usr/bin/env python3
"""House rules of the C++ sources, checked from the files themselves.

usage: tools/check_sources.py layers|handles|format [ROOT]

  layers   every #include between the layer folders points down (FLOORS), folders on one floor stay apart, the
           layers' CMakeLists.txt link only layers below them, and no files include each other in a circle
  handles  outside kit/, no handle, heap block or COM reference is freed by hand: the kit's owning types do it
           (kit/handles.h)
  format   every C++ file is as clang-format (14) leaves it, with the .clang-format nearest to it

Prints one line per finding and exits with 1 when there is any.
"""

import os
import re
import shutil
import subprocess
import sys

# The layers from the ground up. A folder includes only from the floors below its own; folders on one floor do not
# include each other. tests/, payload/ (with its standins/) and tools/ stand outside the layers and may include any of them.
FLOORS = (
    ("kit", "resources"),
    ("setup", "skin"),
    ("engine",),
    ("checks",),
    ("wizard",),
    ("app", "uninstall"),
)
FLOOR_OF = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}

# Freed only by the owning types of kit/handles.h: handles, GDI objects, blocks of the three heaps that callees hand
# over, and references to COM objects (a call of Release, or of an allocator's Free, on an object).
HAND_FREES = ("DeleteObject", "DeleteDC", "ReleaseDC", "CloseHandle", "DestroyIcon", "GlobalFree", "LocalFree",
              "CoTaskMemFree")
HAND_RELEASES = ("Release", "Free")

SOURCE_EXTENSIONS = (".h", ".cpp", ".inc", ".rc")
CXX_EXTENSIONS = (".h", ".cpp")
SKIPPED_DIRS = {".git", "build", "out", "__pycache__"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
LAYER_CALL = re.compile(r"velora_layer\((\w+)(.*?)\)", re.DOTALL)
CMAKE_KEYWORDS = ("LOGIC", "WINDOWS", "USES", "SYSTEM")


def source_files(root, extensions):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not (folder == root and d == "bench"))
        for name in sorted(files):
            if name.endswith(extensions):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


# The layers live under src/; includes are written from there ("engine/file_ops.h").
SOURCE_ROOT = "src"


def layer_of(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == SOURCE_ROOT else None


def resolve(root, includer, written):
    """The tree file an include names: from the root, else next to the includer; None for a file of elsewhere."""
    for candidate in (SOURCE_ROOT + "/" + written, written, os.path.join(os.path.dirname(includer), written).replace(os.sep, "/")):
        if os.path.isfile(os.path.join(root, candidate)):
            return os.path.normpath(candidate).replace(os.sep, "/")
    return None


def downward(user, used):
    """None when the layer `user` may use `used`, else why not."""
    if used == user or used not in FLOOR_OF:
        return None
    if FLOOR_OF[used] > FLOOR_OF[user]:
        return "upward"
    if FLOOR_OF[used] == FLOOR_OF[user]:
        return "sideways (one floor)"
    return None


def circles(graph):
    """Groups of files that include each other, each as a sorted list (Tarjan's strongly connected components)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in graph.get(node, ()):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1 or node in graph.get(node, ()):
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def check_layers(root):
    findings = []
    graph = {}
    for path in source_files(root, SOURCE_EXTENSIONS):
        graph.setdefault(path, set())
        user = layer_of(path)
        for written in INCLUDE.findall(read(root, path)):
            target = resolve(root, path, written)
            if target is None:
                continue  # generated, or outside the tree
            graph[path].add(target)
            if user in FLOOR_OF:
                why = downward(user, layer_of(target))
                if why:
                    findings.append("%s: %s include of %s" % (path, why, target))
    for group in circles(graph):
        findings.append("circle of includes: " + " -> ".join(group))

    for folder in FLOOR_OF:
        cmake = os.path.join(SOURCE_ROOT, folder, "CMakeLists.txt")
        if not os.path.isfile(os.path.join(root, cmake)):
            continue
        for name, body in LAYER_CALL.findall(read(root, cmake)):
            words = body.split()
            uses = []
            if "USES" in words:
                for word in words[words.index("USES") + 1:]:
                    if word in CMAKE_KEYWORDS:
                        break
                    uses.append(word)
            for used in uses:
                why = downward(folder, used) if used in FLOOR_OF else "unknown layer"
                if why:
                    findings.append("%s: layer %s links %s: %s" % (cmake, name, used, why))
    return findings


def without_comments_and_strings(text):
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', " ", text, flags=re.DOTALL)


def check_handles(root):
    findings = []
    call = re.compile(r"\b(%s)\s*\(" % "|".join(HAND_FREES))
    method = re.compile(r"(?:->|\.)\s*(%s)\s*\(" % "|".join(HAND_RELEASES))
    for path in source_files(root, CXX_EXTENSIONS):
        if layer_of(path) == "kit":
            continue
        text = without_comments_and_strings(read(root, path))
        for pattern in (call, method):
            for match in pattern.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                findings.append("%s:%d: %s by hand (kit/handles.h owns it)" % (path, line, match.group(1)))
    return sorted(findings, key=lambda finding: (finding.split(":")[0], int(finding.split(":")[1])))


def check_format(root):
    tool = shutil.which("clang-format-14") or shutil.which("clang-format")
    if tool is None:
        return ["clang-format is not installed (tools/ensure_packages.sh installs it)"]
    files = list(source_files(root, CXX_EXTENSIONS))
    result = subprocess.run([tool, "--dry-run", "--Werror"] + files, cwd=root, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, universal_newlines=True)
    if result.returncode == 0:
        return []
    unformatted = sorted(set(re.findall(r"^(\S+?):\d+:\d+: error", result.stdout, re.MULTILINE)))
    return ["%s: not formatted (clang-format -i %s)" % (path, path) for path in unformatted] or [result.stdout]


CHECKS = {"layers": check_layers, "handles": check_handles, "format": check_format}


def main(argv):
    if len(argv) not in (2, 3) or argv[1] not in CHECKS:
        sys.stderr.write(__doc__)
        return 2
    root = os.path.abspath(argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(__file__), ".."))
    findings = CHECKS[argv[1]](root)
    for finding in findings:
        print(finding)
    print("%s: %s" % (argv[1], "%d finding(s)" % len(findings) if findings else "clean"))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
