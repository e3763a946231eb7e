#!/usr/bin/env python3
"""The install benchmark's unpacking baseline: a fixed pool of long-lived worker processes (one
per core by default), each unpacking many archives, the way a hand-made script would.

Usage: pooled_unpack.py LIST [--workers N] [--method stream|extractall|unzip]
LIST holds one archive a line: "ARCHIVE<TAB>FOLDER" (the archive's members go into FOLDER, which
is made when missing). Exits non-zero, naming the archive, when one cannot be unpacked.

Methods (the benchmark times each and takes the fastest as the baseline):
  stream      each member read straight from the archive and inflated in pieces, no process
              started per archive; every member is checked to stay inside its folder
  extractall  zipfile.ZipFile(archive).extractall(folder) in the worker
  unzip       the worker starts "unzip -qo ARCHIVE -d FOLDER" for each archive
"""
import argparse
import multiprocessing
import os
import struct
import subprocess
import sys
import zipfile
import zlib


CHUNK = 64 << 10


def extract(z, raw, member, target):
    """Writes one member, read straight from the archive (as unzip does, without zipfile's
    per-read bookkeeping), and checks its CRC."""
    if member.is_dir():
        os.makedirs(target, exist_ok=True)
        return None
    os.makedirs(os.path.dirname(target), exist_ok=True)
    raw.seek(member.header_offset)
    header = raw.read(30)
    if header[:4] != b"PK\x03\x04":
        return f"member {member.filename!r}: no local header"
    raw.seek(member.header_offset + 30 + struct.unpack("<H", header[26:28])[0] + struct.unpack("<H", header[28:30])[0])
    if member.compress_type == zipfile.ZIP_DEFLATED:
        inflater = zlib.decompressobj(-15)
    elif member.compress_type != zipfile.ZIP_STORED:
        return f"member {member.filename!r}: compression {member.compress_type} is not handled"
    else:
        inflater = None
    left, crc = member.compress_size, 0
    with open(target, "wb") as out:
        while left > 0:
            data = raw.read(min(CHUNK, left))
            if not data:
                return f"member {member.filename!r} is cut short"
            left -= len(data)
            while data:
                # Output in pieces of a cache's size: large buffers cost page faults, not work.
                piece = inflater.decompress(data, CHUNK) if inflater else data
                data = inflater.unconsumed_tail if inflater else b""
                crc = zlib.crc32(piece, crc)
                out.write(piece)
        if inflater:
            data = inflater.flush()
            crc = zlib.crc32(data, crc)
            out.write(data)
    if crc != member.CRC:
        return f"member {member.filename!r}: CRC differs"
    return None


def unpack_extractall(job):
    archive, folder = job
    try:
        # extractall makes missing folders after checking for them: workers sharing a folder race.
        os.makedirs(folder, exist_ok=True)
        with zipfile.ZipFile(archive) as z:
            z.extractall(folder)
    except (OSError, zipfile.BadZipFile, zlib.error) as e:
        return f"{archive}: {e}"
    return None


def unpack_unzip(job):
    archive, folder = job
    os.makedirs(folder, exist_ok=True)
    done = subprocess.run(["unzip", "-qo", archive, "-d", folder], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    return f"{archive}: unzip: {done.stderr.strip()}" if done.returncode else None


def unpack(job):
    archive, folder = job
    try:
        os.makedirs(folder, exist_ok=True)
        root = os.path.realpath(folder)
        with open(archive, "rb") as raw, zipfile.ZipFile(raw) as z:
            for member in z.infolist():
                target = os.path.realpath(os.path.join(root, member.filename))
                if os.path.commonpath([root, target]) != root:
                    return f"{archive}: member {member.filename!r} leaves {folder}"
                error = extract(z, raw, member, target)
                if error:
                    return f"{archive}: {error}"
    except (OSError, zipfile.BadZipFile, zlib.error) as e:
        return f"{archive}: {e}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("list")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--method", choices=["stream", "extractall", "unzip"], default="stream")
    args = parser.parse_args()
    with open(args.list, encoding="utf-8") as f:
        jobs = [tuple(line.rstrip("\n").split("\t", 1)) for line in f if line.strip()]
    if not jobs:
        return 0
    workers = max(1, min(args.workers, len(jobs)))
    # Several archives per hand-over keep the queue's own cost below the unpacking's.
    chunk = max(1, len(jobs) // (workers * 16))
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        work = {"stream": unpack, "extractall": unpack_extractall, "unzip": unpack_unzip}[args.method]
        errors = [e for e in pool.imap_unordered(work, jobs, chunksize=chunk) if e]
    for e in errors[:20]:
        print(f"pooled_unpack: {e}", file=sys.stderr)
    return 1 if errors else 0


sys.exit(main())
