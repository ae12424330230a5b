"""A small drive for a box: a tmpfs of a given size, linked into a prefix as a drive letter.

Mounting needs root; tests run under tools/wow64/run, whose private mount namespace ends every mount with the test.
"""

import os
import subprocess
import tempfile
import time


class SmallDrive:
    """A tmpfs mounted outside any box, to be linked as a drive letter into a box.

    Use it around the box (with SmallDrive(...) as drive, new_box(...) as box),
    so that the box's programs are gone before the drive is unmounted.
    """

    def __init__(self, size_bytes):
        self.size = size_bytes
        self.path = None
        self._mounted = False

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="velora-drive-", dir=os.environ.get("VELORA_TEST_TMP") or "/tmp")
        try:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % self.size, "tmpfs", self.path],
                           check=True, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=60)
            self._mounted = True
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        try:
            if self._mounted:
                for attempt in range(20):
                    if subprocess.run(["umount", self.path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, timeout=60).returncode == 0:
                        self._mounted = False
                        break
                    time.sleep(0.25)  # a program of the box that is still going away holds a file
                if self._mounted:
                    subprocess.run(["umount", "-l", self.path], stdin=subprocess.DEVNULL, timeout=60)
                    self._mounted = False
        finally:
            if self.path is not None:
                os.rmdir(self.path)
                self.path = None
        return False

    def link(self, box, letter):
        os.symlink(self.path, os.path.join(box.prefix, "dosdevices", letter.lower() + ":"))

    def free_bytes(self):
        st = os.statvfs(self.path)
        return st.f_bfree * st.f_frsize

    def set_free(self, target):
        """Grow or shrink a filler file until exactly `target` bytes are free, as Wine reads them."""
        filler = os.path.join(self.path, "filler.bin")
        if not os.path.exists(filler):
            open(filler, "wb").close()
        for _ in range(4):
            diff = self.free_bytes() - target
            if diff == 0:
                return
            size = os.path.getsize(filler)
            if diff > 0:
                with open(filler, "ab") as f:
                    f.write(b"\x5a" * diff)  # real bytes: a hole would take no space
            else:
                with open(filler, "r+b") as f:
                    f.truncate(max(0, size + diff))
        raise AssertionError("cannot set the free space of %s to %d bytes: %d" % (
            self.path, target, self.free_bytes()))
