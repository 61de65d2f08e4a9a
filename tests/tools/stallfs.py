#!/usr/bin/python3
"""A read-only FUSE mirror of a folder whose calls stall on request, as a
network share that has gone away does.

    stallfs.py MOUNTPOINT -o source=FOLDER,control=FILE [-f]

Before each call the control file is read: each of its lines is
"CALL PREFIX SECONDS" (CALL one of getattr, readdir, open, read, or open2:
the second and later opens of a path); a call of that kind on a path
starting with PREFIX sleeps SECONDS first. The root's
own getattr never stalls, so the mount itself always answers.
"""
import errno
import os
import sys
import time

import fuse

fuse.fuse_python_api = (0, 2)


class StallFS(fuse.Fuse):
    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.source = None
        self.control = None
        self.opens = {}

    def stall(self, call, path):
        try:
            with open(self.control) as f:
                lines = f.read().split("\n")
        except OSError:
            return
        for line in lines:
            parts = line.split()
            if len(parts) == 3 and parts[0] == call and path.startswith(parts[1]):
                time.sleep(float(parts[2]))

    def real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path):
        if path != "/":
            self.stall("getattr", path)
        try:
            return os.lstat(self.real(path))
        except OSError as e:
            return -e.errno

    def readdir(self, path, offset):
        self.stall("readdir", path)
        for name in [".", ".."] + os.listdir(self.real(path)):
            yield fuse.Direntry(name)

    def open(self, path, flags):
        self.opens[path] = self.opens.get(path, 0) + 1
        self.stall("open", path)
        if self.opens[path] >= 2:
            self.stall("open2", path)
        if flags & (os.O_WRONLY | os.O_RDWR):
            return -errno.EROFS
        return 0

    def read(self, path, size, offset):
        self.stall("read", path)
        with open(self.real(path), "rb") as f:
            f.seek(offset)
            return f.read(size)


def main():
    fs = StallFS(usage=__doc__)
    fs.parser.add_option(mountopt="source", metavar="FOLDER", help="the folder mirrored")
    fs.parser.add_option(mountopt="control", metavar="FILE", help="the control file")
    fs.parse(values=fs, errex=1)
    fs.source = os.path.abspath(fs.source)
    fs.control = os.path.abspath(fs.control)
    fs.main()


if __name__ == "__main__":
    main()
