#!/usr/bin/env python3
"""Writes the source folder of a benchmark release, with a release_manifest.txt that chooses each
file's download unit (0: stored, 64: single-file zip, 192: folder archive).

Shapes:
  mixed  at least 1 GiB in 2,100 files of mixed sizes (half of the bytes random, half
         compressible): large models as zips, medium files stored or zipped, small files in
         folder archives.
  small  20,000 files of 1 to 16 KiB in 1,000 folders: half in folder archives, 30 percent
         single-file zips, 20 percent stored.
  wan-mixed  400 files, about 300 MiB: 40 models of 4 to 10 MiB as zips, 160 medium files stored
         or zipped, 200 small files in 10 folder archives (for runs over a delaying link).
  wan-small  3,000 files of 1 to 16 KiB, each its own unit: half stored, half single-file zips.
  wan-units  400 files of mixed sizes, about 300 MiB, each its own unit: 40 models of 3 to 7 MiB
         as zips, 160 medium files and 200 small ones, half stored, half single-file zips (the
         release as a hand-made script would fetch it: no folder archives).
  large  one file of 2 GiB of random bytes, stored (--large-unit=zip makes it a zip unit):
         nothing compresses, so the installer has to stream it.
"""
import argparse
import os
import random

CHUNK = 64 << 20


def content(rng, size):
    if rng.random() < 0.5:
        return os.urandom(size)
    words = [b"runway", b"heading", b"flaps", b"altitude", b"%08d" % rng.randrange(10**8), b"\n"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def mixed_files(rng):
    files = []
    for i in range(100):
        files.append((f"Aircraft/Fleet{i % 10}/model{i}.obj", rng.randrange(6 << 20, 11 << 20), 64))
    for i in range(400):
        files.append((f"Resources/medium{i % 20}/data{i}.bin", rng.randrange(64 << 10, 1 << 20), 0 if i % 4 == 0 else 64))
    for i in range(1600):
        files.append((f"Resources/packs/pack{i % 40}/item{i}.txt", rng.randrange(1 << 10, 64 << 10), 192))
    return files


def small_files(rng):
    # 20 files a folder; a folder's files share one kind of unit, as a real release's do.
    files = []
    kinds = [(500, "Custom Scenery/Area{f}/objects/obj{i}.obj", 192),
             (300, "Aircraft/Fleet{f}/liveries/livery{i}.png", 64),
             (200, "Resources/plugins/set{f}/part{i}.dat", 0)]
    for folders, pattern, flags in kinds:
        for f in range(folders):
            for i in range(20):
                files.append((pattern.format(f=f, i=i), rng.randrange(1 << 10, (16 << 10) + 1), flags))
    return files


def wan_files(rng, model_mib, small_flags):
    """40 models of model_mib (low, high) MiB as zips, 160 medium files stored or zipped, 200 small
    files with small_flags(i)."""
    files = []
    for i in range(40):
        files.append((f"Aircraft/Fleet{i % 8}/model{i}.obj", rng.randrange(model_mib[0] << 20, model_mib[1] << 20), 64))
    for i in range(160):
        files.append((f"Resources/medium{i % 16}/data{i}.bin", rng.randrange(256 << 10, 1 << 20), 0 if i % 2 == 0 else 64))
    for i in range(200):
        files.append((f"Resources/packs/pack{i % 10}/item{i}.txt", rng.randrange(1 << 10, 64 << 10), small_flags(i)))
    return files


def wan_mixed_files(rng):
    return wan_files(rng, (4, 10), lambda i: 192)


def wan_units_files(rng):
    return wan_files(rng, (3, 7), lambda i: 0 if i % 2 == 0 else 64)


def wan_small_files(rng):
    files = []
    for f in range(150):
        for i in range(20):
            files.append((f"Custom Scenery/Area{f}/objects/obj{i}.dat", rng.randrange(1 << 10, (16 << 10) + 1),
                          0 if f % 2 == 0 else 64))
    return files


def write_large(root, unit_flags):
    path = "Resources/large/terrain.bin"
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        for _ in range((2 << 30) // CHUNK):
            f.write(os.urandom(CHUNK))
    return [(path, unit_flags)], 1, 2 << 30


def main():
    parser = argparse.ArgumentParser(description="Writes the source folder of a benchmark release.")
    parser.add_argument("--shape", choices=["mixed", "small", "large", "wan-mixed", "wan-small", "wan-units"], default="mixed")
    parser.add_argument("--large-unit", choices=["stored", "zip"], default="stored")
    parser.add_argument("source_folder")
    args = parser.parse_args()
    root = args.source_folder
    rng = random.Random(11)
    if args.shape == "large":
        manifest, count, total = write_large(root, 0 if args.large_unit == "stored" else 64)
    else:
        files = {"mixed": mixed_files, "small": small_files, "wan-mixed": wan_mixed_files,
                 "wan-small": wan_small_files, "wan-units": wan_units_files}[args.shape](rng)
        manifest = []
        total = 0
        for path, size, flags in files:
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(content(rng, size))
            total += size
            manifest.append((path, flags))
        count = len(files)
    with open(os.path.join(root, "release_manifest.txt"), "w") as f:
        f.write("".join(f"{path}\t{flags}\n" for path, flags in manifest))
    print(f"{args.shape}: {count} files, {total / (1 << 30):.2f} GiB")


main()
