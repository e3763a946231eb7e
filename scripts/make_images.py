#!/usr/bin/env python3
"""Writes the program's own small images and the seed corpora of the image fuzz targets.

Run from the repository root; the outputs are committed, so this runs only when they change.
"""
import os
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, color_type, rows, bit_depth=8, extra=b"", interlace=0):
    raw = b"".join(b"\0" + r for r in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def bmp(width, height, rows_bottom_up, bits=24):
    pad = (3 * width + 3) & ~3
    data = b"".join(r + b"\0" * (pad - len(r)) for r in rows_bottom_up)
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(data), 0, 0, 54, 40, width, height, 1, bits,
                         0, len(data), 2835, 2835, 0, 0)
    return header + data


def dds(width, height, fourcc, pf_flags, mips, payload):
    h = bytearray(128)
    h[0:4] = b"DDS "
    struct.pack_into("<IIII", h, 4, 124, 0x1007 | (0x20000 if mips else 0), height, width)
    struct.pack_into("<II", h, 76, 32, pf_flags)
    if fourcc:
        h[84:88] = fourcc
    struct.pack_into("<I", h, 108, 0x1000 | (0x400008 if mips else 0))
    return bytes(h) + payload


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def square(side, pixel):
    return [pixel * side for _ in range(side)]


def main():
    # Built-in textures, 8 x 8 RGBA: transparent black, opaque black, opaque white.
    write("resources/images/black.png", png(8, 8, 6, square(8, b"\0\0\0\0")))
    write("resources/images/black_opaque.png", png(8, 8, 6, square(8, b"\0\0\0\xff")))
    write("resources/images/white.png", png(8, 8, 6, square(8, b"\xff\xff\xff\xff")))

    c = "fuzz/corpus/png/"
    rgb = [bytes(v for x in range(5) for v in (x * 40, y * 60, 90)) for y in range(3)]
    write(c + "rgb_5x3.png", png(5, 3, 2, rgb))
    write(c + "rgba_4x4.png", png(4, 4, 6, square(4, b"\x10\x20\x30\x80")))
    write(c + "grey_2bit.png", png(4, 2, 0, [b"\x1b", b"\xe4"], bit_depth=2))
    write(c + "palette_trns.png", png(2, 2, 3, [b"\x00\x01", b"\x01\x00"],
                                      extra=chunk(b"PLTE", b"\xff\0\0\0\0\xff") + chunk(b"tRNS", b"\x80")))
    write(c + "rgba16_interlaced.png", png(3, 3, 6, [b"\x12\x34" * 12] * 3, bit_depth=16, interlace=1))
    write(c + "comment.png", png(1, 1, 2, [b"\1\2\3"], extra=chunk(b"tEXt", b"Comment\0NORMAL_METALNESS")
                                 + chunk(b"gAMA", struct.pack(">I", 100000))))
    good = png(8, 8, 2, square(8, b"\x40\x50\x60"))
    write(c + "truncated.png", good[:len(good) // 2])
    write(c + "lying_height.png", png(8, 200, 2, square(8, b"\x40\x50\x60")))

    c = "fuzz/corpus/bmp/"
    write(c + "rgb_3x2.bmp", bmp(3, 2, [b"\xff\x00\xff\x10\x20\x30\x01\x02\x03", b"\x09" * 9]))
    write(c + "top_down.bmp", bmp(2, -2, [b"\1\2\3\4\5\6", b"\7\x08\x09\x0a\x0b\x0c"]))
    write(c + "depth32.bmp", bmp(1, 1, [b"\1\2\3"], bits=32))
    whole = bmp(4, 4, [b"\x55" * 12] * 4)
    write(c + "truncated.bmp", whole[:-5])

    c = "fuzz/corpus/dds/"
    write(c + "dxt1_8x8.dds", dds(8, 8, b"DXT1", 0x4, True, bytes(range(56))))
    write(c + "dxt5_8x12.dds", dds(8, 12, b"DXT5", 0x4, False, bytes(96)))
    write(c + "bgra_4x4.dds", dds(4, 4, None, 0x41, True, bytes(4 * (16 + 4 + 1))))
    write(c + "dxt3_short.dds", dds(16, 16, b"DXT3", 0x4, True, bytes(100)))


if __name__ == "__main__":
    main()
