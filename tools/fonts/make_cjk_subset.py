#!/usr/bin/env python3
"""Cuts the CJK fallback face down to the characters the program can show: every character of
the translations plus a common set. Usage:
  make_cjk_subset.py PYFTSUBSET COLLECTION FACE_INDEX OUTPUT TEXT_FILE...
"""
import os
import subprocess
import sys

# ASCII, Latin-1, general punctuation, CJK symbols and punctuation, kana, full-width forms and
# the replacement character.
COMMON = [(0x20, 0x7E), (0xA0, 0xFF), (0x2010, 0x205E), (0x3000, 0x303F), (0x3040, 0x30FF),
          (0xFF01, 0xFF60), (0xFFFD, 0xFFFD)]


def main():
    tool, collection, index, output, texts = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
    chars = set()
    for lo, hi in COMMON:
        chars.update(range(lo, hi + 1))
    for path in texts:
        with open(path, encoding="utf-8") as f:
            chars.update(ord(c) for c in f.read() if ord(c) >= 0x20)
    unicodes = ",".join("U+%04X" % c for c in sorted(chars))
    tmp = output + ".tmp"
    subprocess.run([tool, collection, "--font-number=" + index, "--unicodes=" + unicodes,
                    "--output-file=" + tmp, "--notdef-outline", "--name-IDs=*"], check=True)
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
