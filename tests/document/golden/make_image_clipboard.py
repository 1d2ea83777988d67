#!/usr/bin/python3
"""Writes image_clipboard.hex: the clipboard paste stream of one image, put
together here from the format description alone (struct module), so that
the writer under test is compared with bytes it did not produce.

The image is the one the test makes in a new document: tiny.gif (the
picture fixture) added as image object 0, archive name "tiny.gif", name
"tiny", status 0 (a GIF), not transparent, 4 x 3 pixels, data in memory,
change stamp = the new document's save counter (2), no external file.

Stream:
    i32 3                  version of the image copy
    i32 0                  no links
    i32 1                  one shared entry:
      i32 5                  kind image
      object stream          the image
    i32 1                  one inline entry:
      i32 16                 kind page image
      i32 1                  control index 1
      object stream          a new page image showing image 0
    i32 1                  one paragraph
    "<Z S0 ><$FF000001>"   style 0 and the inline object of control index 1
    00                     end

Object stream: i32 index, u8 kind, the 668-byte record, i32 length of the
external file name and its bytes, i32 main size, i32 0, main bytes, i32
second size, second bytes.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
GIF = os.path.join(HERE, "..", "..", "foundation", "data", "pictures", "tiny.gif")
RECORD = 668


def i32(v):
    return struct.pack("<i", v)


def short_string(record, offset, text):
    record[offset] = len(text)
    record[offset + 1:offset + 1 + len(text)] = text.encode("latin-1")


def image_record(data):
    r = bytearray(b"\xFF" * RECORD)   # free record: all 0xFF ...
    r[4] = 3                          # ... status free,
    r[666] = 0                        # no click zones converted,
    r[77:81] = i32(2)                 # change stamp = save counter
    r[4] = 0                          # in use, a GIF
    short_string(r, 5, "tiny")        # name: file name without extension
    r[85:87] = struct.pack("<h", 4)   # width
    r[87:89] = struct.pack("<h", 3)   # height
    short_string(r, 94, "tiny.gif")   # archive file name
    r[170:174] = i32(-2)              # not transparent
    r[174:178] = i32(len(data))       # data size
    return bytes(r)


def page_image_record():
    r = bytearray(b"\xFF" * RECORD)   # free record, so floating (alignment 0xFF)
    r[4] = 1                          # in use
    r[0:4] = i32(0)                   # main picture: image 0
    r[15:17] = struct.pack("<h", 4)   # natural width, height, then shown width, height
    r[17:19] = struct.pack("<h", 3)
    r[19:21] = struct.pack("<h", 4)
    r[21:23] = struct.pack("<h", 3)
    short_string(r, 28, "tiny=")      # alternative text: name + "="
    return bytes(r)


def object_stream(index, kind, record, main=b"", second=b""):
    return (i32(index) + bytes([kind]) + record + i32(0) + i32(len(main)) + i32(0) + main +
            i32(len(second)) + second)


def main():
    with open(GIF, "rb") as f:
        data = f.read()
    sections = [
        ("version", i32(3)),
        ("links", i32(0)),
        ("shared entries", i32(1)),
        ("kind image", i32(5)),
        ("image: object stream", object_stream(0, 5, image_record(data), data)),
        ("inline entries", i32(1)),
        ("kind page image", i32(16)),
        ("control index", i32(1)),
        ("page image: object stream", object_stream(0, 16, page_image_record())),
        ("paragraphs", i32(1)),
        ("paragraph", b"<Z S0 ><$FF000001>"),
        ("end", b"\x00"),
    ]
    with open(os.path.join(HERE, "image_clipboard.hex"), "w") as out:
        out.write("# Written by make_image_clipboard.py; '#' starts a comment.\n")
        for name, b in sections:
            out.write("# " + name + "\n")
            for i in range(0, len(b), 32):
                out.write(b[i:i + 32].hex() + "\n")


if __name__ == "__main__":
    main()
