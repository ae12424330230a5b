"""Builds of the release in folders of a test's own: a copy of the source tree somewhere else, or this tree with other
settings in a build folder of its own. Only the programs and what they carry are built (the winget manifest's
target: the setup program, its payload and the uninstaller), with at most four jobs."""

import os
import shutil
import struct
import subprocess

TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# What a clone holds and a copy takes: everything but the builds and the repository's own data.
SKIPPED = {"build", "out", ".git", "__pycache__"}
JOBS = "4"


def copy_tree(destination):
    """A copy of this source tree at destination, as a clone would have it."""
    def ignore(folder, names):
        return [n for n in names if n in SKIPPED] if os.path.samefile(folder, TREE) else \
            [n for n in names if n == "__pycache__"]
    shutil.copytree(TREE, destination, ignore=ignore, symlinks=True)
    return destination


def run(command, cwd, log):
    """Runs a build command; (exit code, its output), the output also appended to log."""
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = done.stdout.decode("utf-8", "replace")
    with open(log, "a", encoding="utf-8") as f:
        f.write("$ %s\n%s\n" % (" ".join(command), text))
    return done.returncode, text


def configure(source, build, out, log, settings=()):
    """The win32 configuration of source into build, its programs into out."""
    return run(["cmake", "-S", source, "-B", build,
                "-DCMAKE_TOOLCHAIN_FILE=%s" % os.path.join(source, "cmake", "toolchain-i686-mingw.cmake"),
                "-DCMAKE_BUILD_TYPE=Release", "-DVELORA_OUT_DIR=%s" % out,
                "-DPython3_EXECUTABLE=/usr/bin/python3"] + ["-D%s" % s for s in settings], source, log)


def build(build_dir, log, verbose=False):
    return run(["cmake", "--build", build_dir, "-j", JOBS, "--target", "velora_winget"] + (["-v"] if verbose else []),
               build_dir, log)


def without_checksum(data):
    """The image with its PE checksum field zeroed (a signing tool rewrites it, removing the signature may not)."""
    out = bytearray(data)
    pe = struct.unpack_from("<I", out, 0x3C)[0]
    struct.pack_into("<I", out, pe + 24 + 64, 0)
    return bytes(out)


def certificate_table(data):
    """(offset, size) of the image's certificate table (data directory 4): (0, 0) when unsigned."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    return struct.unpack_from("<II", data, directories + 4 * 8)
