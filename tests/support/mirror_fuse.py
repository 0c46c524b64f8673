#!/usr/bin/python3
"""A read-only FUSE file system that shows a directory as it is, written on
libfuse's high-level API with its default options, as most file systems of
that kind are: no use_ino, so the inode a listing gives a name is not the
one stat reports for it.

    mirror_fuse.py SOURCE MOUNTPOINT [typed]

Runs in the foreground until the mount point is unmounted. With "typed" the
listings give each entry's kind; without, they leave it unknown, as many
such file systems do.
"""
import errno
import os
import stat
import sys

import fuse

fuse.fuse_python_api = (0, 2)


class Mirror(fuse.Fuse):
    def __init__(self, source, typed, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.source = source
        self.typed = typed

    def _real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path):
        try:
            return os.lstat(self._real(path))
        except OSError as error:
            return -error.errno

    def readlink(self, path):
        try:
            return os.readlink(self._real(path))
        except OSError as error:
            return -error.errno

    def readdir(self, path, offset):
        for name in [".", ".."] + sorted(os.listdir(self._real(path))):
            entry = fuse.Direntry(name)
            if self.typed and name not in (".", ".."):
                entry.type = stat.S_IFMT(os.lstat(self._real(path + "/" + name)).st_mode) >> 12
            yield entry

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            return -errno.EROFS
        return 0

    def read(self, path, size, offset):
        with open(self._real(path), "rb") as file:
            file.seek(offset)
            return file.read(size)


def main():
    source, mountpoint = sys.argv[1], sys.argv[2]
    typed = len(sys.argv) > 3 and sys.argv[3] == "typed"
    server = Mirror(os.path.abspath(source), typed)
    server.fuse_args.mountpoint = mountpoint
    server.fuse_args.setmod("foreground")
    server.multithreaded = False
    server.main()


if __name__ == "__main__":
    main()
