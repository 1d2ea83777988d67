#!/usr/bin/env python3
"""Writes small paste streams straight from the format description, without
the program's writer. They seed the paste-stream fuzzer and the reader test
pastes each of them.

  text.paste    version 1, no objects, two paragraphs
  links.paste   an internet link and a special link leading to it, both
                local objects of the copied text
  shared.paste  a picture and a paragraph style (index 2), and a page image
                (control index 3) that shows the picture
  table.paste   a 1 x 2 table (control index 0) whose first cell shows the
                picture as its background, with its two cell texts
  image.paste   the image copy: version 3, a picture, one page image with
                control index 1
"""
import os
import struct

RECORD = 668


def record(fields):
    """A 668-byte record: (offset, struct format, value) written over zeros."""
    rec = bytearray(RECORD)
    for offset, fmt, value in fields:
        struct.pack_into("<" + fmt, rec, offset, value)
    return bytes(rec)


def short_string(offset, text, size):
    data = text.encode("cp1252")[:size]
    return [(offset, "B", len(data))] + [(offset + 1 + i, "B", b) for i, b in enumerate(data)]


def object_stream(index, kind, rec, main=b"", second=b"", name=b""):
    out = struct.pack("<iB", index, kind) + rec
    out += struct.pack("<i", len(name)) + name
    out += struct.pack("<ii", len(main), 0) + main
    out += struct.pack("<i", len(second)) + second
    return out


def i32(v):
    return struct.pack("<i", v)


PICTURE_BYTES = b"GIF89a\x01\x00\x01\x00\x00\x00\x00;"


def picture(index=0):
    rec = record([(4, "B", 1), (174, "i", len(PICTURE_BYTES)), (85, "h", 1), (87, "h", 1)]
                 + short_string(5, "dot", 71) + short_string(94, "dot.gif", 75))
    return object_stream(index, 5, rec, PICTURE_BYTES)


def style(index, name, size):
    rec = record([(4, "B", 1), (72, "h", size), (74, "I", 0), (78, "B", 0), (79, "h", -1),
                  (81, "I", 0xFF0000), (85, "B", 4), (94, "h", -32000)]
                 + short_string(5, name, 32) + short_string(39, "Arial", 32))
    return object_stream(index, 17, rec)


def page_image(index, picture_index):
    fields = [(0, "i", picture_index), (4, "B", 1), (5, "i", -1), (9, "i", -1), (13, "B", 5),
              (15, "h", 1), (17, "h", 1), (19, "h", 1), (21, "h", 1), (69, "i", -1)]
    fields += [(73 + i, "B", 0xFF) for i in range(30 * 16)]
    return object_stream(index, 16, record(fields + short_string(28, "dot", 32)))


def internet_link(address):
    return object_stream(0, 1, record([(4, "B", 7)] + short_string(5, address, 127)))


def special_link(target):
    rec = record([(4, "B", 1), (9, "i", -1), (13, "i", target), (17, "B", 0), (18, "B", 0)]
                 + short_string(19, "Rv", 19))
    return object_stream(0, 10, rec)


def table(rows, cols, cell_codes):
    rec = record([(4, "B", 1), (55, "B", 0), (56, "h", 300), (85, "h", 4 * len(cell_codes)),
                  (93, "B", rows), (94, "B", cols), (207, "i", -1), (219, "B", 2)])
    return object_stream(0, 8, rec, b"".join(i32(c) for c in cell_codes))


def stream(version, links, shared, inline, paragraphs, text):
    out = i32(version) + i32(len(links))
    for kind, ref, obj in links:
        out += i32(kind) + i32(ref) + obj
    out += i32(len(shared))
    for kind, obj in shared:
        out += i32(kind) + obj
    out += i32(len(inline))
    for kind, index, obj in inline:
        out += i32(kind) + i32(index) + obj
    return out + i32(paragraphs) + text.encode("cp1252") + b"\0"


SEEDS = {
    "text.paste": stream(1, [], [], [], 2, "<Z S0 >hello &amp; <Y s14 >bye<Z S0 A2 >world"),
    "links.paste": stream(
        1,
        [(1, 0x6F000000, internet_link("http://example.org/")), (10, 0x6F000001, special_link(0x6F000000))],
        [], [], 1, "<Z S0 >go <$6f000000>there<%> or <$6f000001>here<%>"),
    "shared.paste": stream(
        1, [], [(5, picture()), (17, style(2, "Heading", 20))], [(16, 3, page_image(0, 0))], 1,
        "<Z S2 >a<$FF000003>b"),
    "table.paste": stream(
        1, [], [(5, picture())], [(8, 0, table(1, 2, [0x03000000, -1]))], 1,
        "<Z S0 ><$FF000000><Z S1 >left<T><Z S1 >right<T>"),
    "image.paste": stream(3, [], [(5, picture())], [(16, 1, page_image(0, 0))], 1, "<Z S0 ><$FF000001>"),
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, data in SEEDS.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
