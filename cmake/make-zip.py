#!/usr/bin/env python3
"""Packs files into a ZIP that two builds of one commit make byte for byte alike.

Usage: make-zip.py <source folder> <archive> <file>...

The entries come in the order given, under their names alone, each with the time of the source
folder's last commit (SOURCE_DATE_EPOCH where it is set), the same permissions and the same
compression; nothing of the build machine, its folders or its clock goes in.
"""

import os
import subprocess
import sys
import time
import zipfile

EARLIEST = 315532800  # 1980-01-01, the first moment a ZIP entry can hold


def commit_time(source):
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        answer = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                                check=True, capture_output=True, text=True)
        return int(answer.stdout.strip())
    except (OSError, subprocess.CalledProcessError, ValueError):
        return EARLIEST


def main(source, archive, files):
    date_time = time.gmtime(max(commit_time(source), EARLIEST))[:6]
    part = archive + ".part"
    with zipfile.ZipFile(part, "w") as packed:
        for path in files:
            entry = zipfile.ZipInfo(os.path.basename(path), date_time)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 0
            entry.external_attr = 0
            with open(path, "rb") as content:
                packed.writestr(entry, content.read(), compresslevel=9)
    os.replace(part, archive)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
