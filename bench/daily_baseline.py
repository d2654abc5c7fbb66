#!/usr/bin/env python3
"""The unavoidable work of a daily run of N entries under veldan's durability rules.

    bench/daily_baseline.py DATABASE COPY LOG DIR-FILE...

One copy of DATABASE into COPY with an fsync (the pack), then for each DIR file (one per entry):
a small append + fsync to it (the entry), a log-line append + fsync to LOG, and a 13-byte
overwrite + fsync inside COPY (the mark). It prints the seconds this took on a monotonic clock,
measured inside the script so that the interpreter's start-up is not counted.
"""

import os
import random
import sys
import time

RECORD_SIZE = 172
NAME_FIELD = b"\x05*DEL*" + b"\0" * 7  # 13 bytes: length byte and 12 characters
ENTRY = (b"STARLANE.ZIP   123456  12-22-26  Starlane: trade and fight between the stars\r\n"
         b"                               | Placed online from the benchmark CD\r\n")
LOG_LINE = b'12-22-26 @ 05:30:00  "STARLANE.ZIP" moved to BOARD\\DIR01\r\n'


def append_synced(path, data):
    fd = os.open(path, os.O_WRONLY | os.O_APPEND)
    try:
        os.write(fd, data)
        os.fsync(fd)
    finally:
        os.close(fd)


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    database, copy, log, dir_files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    rng = random.Random(7)
    start = time.monotonic()
    with open(database, "rb") as source:
        data = source.read()
    fd = os.open(copy, os.O_RDWR | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
        os.fsync(fd)
        records = len(data) // RECORD_SIZE
        for dir_file in dir_files:
            append_synced(dir_file, ENTRY)
            append_synced(log, LOG_LINE)
            os.pwrite(fd, NAME_FIELD, rng.randrange(records) * RECORD_SIZE)
            os.fsync(fd)
    finally:
        os.close(fd)
    print(f"{time.monotonic() - start:.6f}")


if __name__ == "__main__":
    main()
