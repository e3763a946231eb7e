#!/usr/bin/env python3
"""Writes the source folder of a benchmark release: at least 1 GiB in about 2,100 files of mixed
sizes (half of the bytes random, half compressible), with a release_manifest.txt that makes the
small files folder archives and some medium files stored units."""
import os
import random
import sys


def content(rng, size):
    if rng.random() < 0.5:
        return os.urandom(size)
    words = [b"runway", b"heading", b"flaps", b"altitude", b"%08d" % rng.randrange(10**8), b"\n"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_bench_release.py SOURCE_FOLDER")
    root = sys.argv[1]
    rng = random.Random(11)
    manifest = []
    files = []
    for i in range(100):
        files.append((f"Aircraft/Fleet{i % 10}/model{i}.obj", rng.randrange(6 << 20, 11 << 20), 64))
    for i in range(400):
        files.append((f"Resources/medium{i % 20}/data{i}.bin", rng.randrange(64 << 10, 1 << 20), 0 if i % 4 == 0 else 64))
    for i in range(1600):
        files.append((f"Resources/packs/pack{i % 40}/item{i}.txt", rng.randrange(1 << 10, 64 << 10), 192))
    total = 0
    for path, size, flags in files:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content(rng, size))
        total += size
        manifest.append(f"{path}\t{flags}")
    with open(os.path.join(root, "release_manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")
    print(f"{len(files)} files, {total / (1 << 30):.2f} GiB")


main()
