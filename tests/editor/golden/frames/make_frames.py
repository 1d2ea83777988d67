#!/usr/bin/env python3
"""Writes the frame layout goldens and fixtures of this folder from the format.

A frame record is 58 bytes, little-endian: identity i32, parent identity i32,
name (length byte and 19 characters), kind, margin width, margin height,
scrolling, has children, resizable (bytes), page number i32, percent i32,
reserved i32, colour u32, reserved byte, border byte, pixels i32, spacing
byte, size mode byte. A layout stream is i32 4660, i32 record size R and the
records in pre-order; a record of R bytes keeps its first min(R, 58).

Run from this folder: python3 make_frames.py
"""
import struct

REC = struct.Struct('<ii20s6BiiiIBBiBB')
assert REC.size == 58
BTNFACE = 0x8000000F


def record(ident, parent, name, kind=0, mw=0, mh=0, scrolling=1, children=0, resizable=0,
           page=-1, percent=100, res42=0, colour=BTNFACE, res50=0, border=1, pixels=20,
           spacing=3, mode=0):
    raw = name.encode('latin-1')
    name20 = bytes([len(raw)]) + raw.ljust(19, b'\0')
    return REC.pack(ident, parent, name20, kind, mw, mh, scrolling, children, resizable,
                    page, percent, res42, colour, res50, border, pixels, spacing, mode)


def stream(records, size=58):
    out = struct.pack('<ii', 4660, size)
    for r in records:
        out += r[:size] if size <= 58 else r + bytes(size - 58)
    return out


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


# One record with every field set, both reserved fields included.
write('record.bin', record(0x01020304, -1, 'Top\xe8', kind=3, mw=7, mh=8, scrolling=0, children=1,
                           resizable=1, page=0x00000105, percent=30, res42=0x11223344,
                           colour=0x00336699, res50=0xAB, border=0, pixels=-2, spacing=5, mode=2))

# A root split once at the top: 30 percent above, the rest below. This is
# what the model writes for it (identities 1, 2, 3 in writing order).
split30 = [
    record(1, -1, 'Pag0', kind=1, children=1, page=-1),
    record(2, 1, 'Frame000002', kind=0, page=2, percent=30, resizable=1),
    record(3, 1, 'Frame000003', kind=3, page=0, scrolling=0, border=0, mode=2),
]
write('split30.frm', stream(split30))
write('split30.html',
      b'<FRAMESET ROWS=30%,* BORDER=3 FRAMESPACING=3 >\r\n'
      b'<FRAME NAME="Frame000002" SRC="$00000002" SCROLLING=auto >\r\n'
      b'<FRAME NAME="Frame000003" SRC="$00000000" SCROLLING=no FRAMEBORDER=no NORESIZE>\r\n'
      b'</FRAMESET>\r\n')

# A left split whose right part is split again at the top; the nested
# frameset carries its name (quoted and with "<", so it is escaped); one
# frame in pixels; a frame without page.
nested = [
    record(10, -1, 'Pag1', kind=0, children=1, spacing=4),
    record(11, 10, 'left', kind=1, mode=1, pixels=120, page=1, resizable=1),
    record(12, 10, 'a"b<c>&d', kind=5, children=1, mode=2, spacing=0),
    record(13, 12, 'head', kind=0, percent=25, page=3, res42=77, res50=9),
    record(14, 12, 'body', kind=3, mode=2, page=-1),
]
write('nested.frm', stream(nested))
write('nested.html',
      b'<FRAMESET COLS=120,* BORDER=4 FRAMESPACING=4 >\r\n'
      b'<FRAME NAME="left" SRC="$00000001" SCROLLING=auto >\r\n'
      b'<FRAMESET NAME="a&quot;b&lt;c&gt;&amp;d" ROWS=25%,* BORDER=0 FRAMESPACING=0 >\r\n'
      b'<FRAME NAME="head" SRC="$00000003" SCROLLING=auto NORESIZE>\r\n'
      b'<FRAME NAME="body" SRC="$ffffffff" SCROLLING=auto NORESIZE>\r\n'
      b'</FRAMESET>\r\n'
      b'</FRAMESET>\r\n')

# Older files: 46-byte records. The first child's margin bytes are set (it
# keeps spacing 3), the others' are 0 (spacing 0, border 0).
write('short46.frm', stream([
    record(1, -1, 'Pag0', kind=1, children=1),
    record(2, 1, 'old', kind=0, percent=40, mw=2, mh=0, page=4),
    record(3, 1, 'rest', kind=3, page=5),
], size=46))

# Records of 1000 bytes: 58 are read, the rest of each is stepped over.
write('r1000.frm', stream(split30, size=1000))

# Damaged: cut inside the last record; a record size of 0; a wrong signature.
write('truncated.frm', stream(split30)[:8 + 58 * 2 + 30])
write('r0.frm', struct.pack('<ii', 4660, 0) + bytes(58 * 3))
write('bad_signature.frm', struct.pack('<ii', 4661, 58) + b''.join(split30))

# 200 frames each the only child of the one before: far deeper than any
# frameset nests.
write('deep.frm', stream([record(i + 1, i if i else -1, 'F%d' % i, kind=1, children=1)
                          for i in range(200)]))
