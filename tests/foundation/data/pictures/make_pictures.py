#!/usr/bin/python3
"""Writes the small picture files the picture tests read, straight from the
file formats (struct module only), so the readers under test are checked
against bytes they did not write themselves.

    tiny.gif     4 x 3, GIF87a, four colours, one frame, no extension
    anim3.gif    6 x 5, GIF89a, three frames of 6 x 5, 4 x 3 and 6 x 2 at
                 (0,0), (1,1) and (0,3); frame 2 has a control extension
                 (delay 10, not transparent, index 0), frames 1 and 3 none.
                 Bottom-left colour index: frame 1 -> 3, frame 2 -> 2,
                 frame 3 -> 1. Frame 2 has a local colour map of its own.
    rgb8x8.bmp   8 x 8, 24 bits, bottom-up rows; pixel (x, y) is
                 red 32*x, green 32*y, blue 128 (64 colours)
    many.bmp     32 x 32, 24 bits; pixel (x, y) is red 8*x, green 8*y,
                 blue (x*y) & 255 (1024 different colours)
    grey.jpg     8 x 8 baseline JPEG, one component, every pixel grey 200
    red.jpg      8 x 8 baseline JPEG, three components (Y Cb Cr, no
                 subsampling), every pixel close to red (255, 0, 0)
    tiny.wmf     placeable metafile header (bounds 0,0 - 1440,720 at 1440
                 units per inch, i.e. 96 x 48 pixels at 96 ppi), the
                 metafile header and the closing record; nothing drawn
    text.gif     the bytes "not a picture" under a picture's extension

Run it from anywhere; it writes next to itself.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# ---- GIF ------------------------------------------------------------------

def lzw_uncompressed(indices):
    """LZW data with minimum code size 8 that never lets the code size grow:
    every pixel is its own 9-bit code and a clear code comes every 254 pixels."""
    codes = []
    for i, v in enumerate(indices):
        if i % 254 == 0:
            codes.append(256)  # clear
        codes.append(v)
    codes.append(257)  # end of information
    bits = 0
    nbits = 0
    out = bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 9
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray([8])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks.append(len(chunk))
        blocks += chunk
    blocks.append(0)
    return bytes(blocks)


def color_table(colors):
    n = 2
    while n < len(colors):
        n *= 2
    colors = list(colors) + [(0, 0, 0)] * (n - len(colors))
    size_bits = n.bit_length() - 2  # 2 -> 0, 4 -> 1, ... 256 -> 7
    return size_bits, b"".join(struct.pack("BBB", *c) for c in colors)


def image_block(left, top, width, height, indices, local=None):
    flags = 0
    table = b""
    if local is not None:
        bits, table = color_table(local)
        flags = 0x80 | bits
    return (b"\x2C" + struct.pack("<HHHHB", left, top, width, height, flags) + table +
            lzw_uncompressed(indices))


def control_extension(delay, transparent, index, disposal=0):
    flags = (disposal << 2) | (1 if transparent else 0)
    return b"\x21\xF9\x04" + struct.pack("<BHB", flags, delay, index) + b"\x00"


def gif(version, width, height, palette, body):
    bits, table = color_table(palette)
    header = version + struct.pack("<HHBBB", width, height, 0x80 | (bits << 4) | bits, 0, 0)
    return header + table + body + b"\x3B"


PALETTE4 = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]


def make_gifs():
    tiny = [0, 1, 2, 3,
            1, 2, 3, 0,
            2, 3, 0, 1]
    write("tiny.gif", gif(b"GIF87a", 4, 3, PALETTE4, image_block(0, 0, 4, 3, tiny)))

    f1 = [1] * 6 * 4 + [3, 0, 0, 0, 0, 0]            # bottom-left 3
    f2 = [0, 1, 1, 1,
          1, 0, 1, 1,
          2, 1, 1, 1]                                 # bottom-left 2 (local map)
    f3 = [0, 0, 0, 0, 0, 0,
          1, 2, 2, 2, 2, 2]                           # bottom-left 1
    local = [(10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120)]
    body = (image_block(0, 0, 6, 5, f1) +
            control_extension(10, False, 0) + image_block(1, 1, 4, 3, f2, local) +
            image_block(0, 3, 6, 2, f3))
    write("anim3.gif", gif(b"GIF89a", 6, 5, PALETTE4, body))
    write("text.gif", b"not a picture")


# ---- BMP ------------------------------------------------------------------

def bmp(width, height, pixel):
    row_bytes = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes([b, g, r])
        row += b"\0" * (row_bytes - len(row))
        rows += row
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 3780, 3780, 0, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return header + info + bytes(rows)


def make_bmps():
    write("rgb8x8.bmp", bmp(8, 8, lambda x, y: (32 * x, 32 * y, 128)))
    write("many.bmp", bmp(32, 32, lambda x, y: (8 * x, 8 * y, (x * y) & 255)))


# ---- JPEG -----------------------------------------------------------------
# Baseline, every quantiser 1, the standard luminance Huffman tables. Each
# component is one 8 x 8 block holding only its DC coefficient, so the entropy
# data is the DC category code, its bits, and the end-of-block code.

DC_COUNTS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALUES = list(range(12))
DC_CODES = {0: "00", 1: "010", 2: "011", 3: "100", 4: "101", 5: "110", 6: "1110", 7: "11110",
            8: "111110", 9: "1111110", 10: "11111110", 11: "111111110"}
AC_COUNTS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
AC_VALUES = bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728"
    "292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a83848586878889"
    "8a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2"
    "e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa")
EOB = "1010"


def segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def dc_bits(diff):
    if diff == 0:
        return DC_CODES[0]
    size = abs(diff).bit_length()
    value = diff if diff > 0 else diff + (1 << size) - 1
    return DC_CODES[size] + format(value, "0%db" % size)


def jpeg(samples):
    """samples: one level (0..255) per component, the same in all 64 pixels."""
    n = len(samples)
    out = b"\xFF\xD8"
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    comps = b"".join(struct.pack("BBB", i + 1, 0x11, 0) for i in range(n))
    out += segment(0xC0, struct.pack(">BHHB", 8, 8, 8, n) + comps)
    out += segment(0xC4, b"\x00" + bytes(DC_COUNTS) + bytes(DC_VALUES))
    out += segment(0xC4, b"\x10" + bytes(AC_COUNTS) + AC_VALUES)
    scan = b"".join(struct.pack("BB", i + 1, 0x00) for i in range(n))
    out += segment(0xDA, struct.pack("B", n) + scan + b"\x00\x3F\x00")
    bits = ""
    for level in samples:
        bits += dc_bits(8 * (level - 128)) + EOB  # DC = 8 x (level - 128) with quantiser 1
    bits += "1" * (-len(bits) % 8)
    data = bytearray()
    for i in range(0, len(bits), 8):
        byte = int(bits[i:i + 8], 2)
        data.append(byte)
        if byte == 0xFF:
            data.append(0)
    return out + bytes(data) + b"\xFF\xD9"


def make_jpegs():
    write("grey.jpg", jpeg([200]))
    # Red (255, 0, 0) in Y Cb Cr (JFIF): Y 76, Cb 85, Cr 255.
    write("red.jpg", jpeg([76, 85, 255]))


# ---- WMF ------------------------------------------------------------------

def make_wmf():
    words = [0, 0, 1440, 720]
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, *words, 1440, 0)
    checksum = 0
    for (w,) in struct.iter_unpack("<H", placeable[:20]):
        checksum ^= w
    placeable += struct.pack("<H", checksum)
    eof = struct.pack("<IH", 3, 0)
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(eof)) // 2, 0, 3, 0)
    write("tiny.wmf", placeable + header + eof)


if __name__ == "__main__":
    make_gifs()
    make_bmps()
    make_jpegs()
    make_wmf()
