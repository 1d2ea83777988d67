#!/usr/bin/python3
"""Writes the form records the form windows are compared with, put together
here from the record layouts alone (struct module), so that the windows'
writers are compared with bytes they did not produce.

A new object's record is 668 bytes of 0xFF with the status byte (4) set;
what a document file stores is the first N bytes (N by kind: form element
192, server-side element 460, button 203, form start 364). A window writes
the fields of the kind it makes and leaves every other byte as it was; a
string field is a length byte and that many characters (the bytes after
them stay as they were).

Single-line texts that end up in HTML attributes are stored as the
attribute-safe text: a double quote becomes the typographic closing quote
(148), an apostrophe 146, and "<", ">", "#", "$", "%", "&", 127 and the
control bytes become blanks.

    form_element_<kind>.rec   the form element window, kinds 1 to 9
    form_element_4.main       the text area's main block (lines + CR LF)
    form_element_8.main       the list's option block (3 LF-ended fields a row)
    form_start_<action>.rec   the form start window, actions 1 to 5
    server_element_<n>.rec    the server-side element window, elements 1, 2, 6, 7, 11, 12
    button_<case>.rec         the form button window
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = {"field": 192, "dyn": 460, "button": 203, "form": 364}


def attribute(text):
    out = bytearray()
    for b in text.encode("latin-1"):
        if b == 0x22:
            out.append(148)
        elif b == 0x27:
            out.append(146)
        elif b < 32 or b == 127 or b in b"<>#$%&":
            out.append(32)
        else:
            out.append(b)
    return bytes(out)


class Record:
    def __init__(self, kind):
        self.size = SIZES[kind]
        self.b = bytearray(b"\xff" * self.size)
        self.b[4] = 1

    def u8(self, at, v):
        struct.pack_into("<B", self.b, at, v)

    def i16(self, at, v):
        struct.pack_into("<h", self.b, at, v)

    def i32(self, at, v):
        struct.pack_into("<i", self.b, at, v)

    def s(self, at, limit, text):
        data = text if isinstance(text, bytes) else text.encode("latin-1")
        data = data[:limit]
        self.b[at] = len(data)
        self.b[at + 1 : at + 1 + len(data)] = data

    def save(self, name):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(bytes(self.b))


def save(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# ---- form elements: every kind from a new window with its defaults, the
# identifier typed as IDENT, the first box's value typed as VALUE ----
IDENT = 'my "id" #$%&'
VALUE = 'a"b#$%&c'
for kind in range(1, 10):
    r = Record("field")
    r.u8(4, kind)
    if kind in (1, 2, 3):
        r.s(97, 79, attribute(VALUE) if kind == 1 else b"initial value")
        r.u8(179, 20)
        r.u8(180, 1)
    elif kind == 4:
        r.u8(177, 40)
        r.u8(178, 10)
        r.u8(180, 1)
    elif kind == 5:
        r.s(97, 79, b"Text")
        r.u8(180, 1)
    elif kind == 6:
        r.s(97, 79, b"buttonid")
        r.u8(180, 1)
        r.u8(181, 1)  # "Initially checked" ticked
    elif kind == 7:
        r.s(97, 79, b"on")
        r.u8(180, 1)
        r.u8(181, 0)
    elif kind == 8:
        r.s(97, 79, b"")
        r.u8(178, 10)  # 11 grid rows with the header: 10 options
        r.u8(179, 10)
        r.u8(182, 1)   # multiple selection ticked
    elif kind == 9:
        r.s(97, 79, b"")
        r.u8(178, 10)
        r.u8(179, 0)
        r.u8(182, 0)
    r.s(17, 79, attribute(IDENT))
    r.save("form_element_%d.rec" % kind)

save("form_element_4.main", b"first line\r\n\r\nthird line\r\n")
# Options typed: row 1 Apple/a/X, row 3 Pear (value and mark empty), row 10
# mark only; every other cell empty.
rows = [(b"", b"", b"")] * 10
rows[0] = (b"Apple", b"a", b"X")
rows[2] = (b"Pear", b"", b"")
rows[9] = (b"", b"", b"X")
save("form_element_8.main", b"".join(t + b"\n" + v + b"\n" + m + b"\n" for t, v, m in rows))

# ---- form start markers ----
r = Record("form")
r.u8(4, 1)
r.s(17, 255, b"/cgi-bin/query")
r.s(276, 79, b"")
r.u8(273, 0)
r.save("form_start_1.rec")

r = Record("form")
r.u8(4, 2)
r.s(17, 255, b"/cgi-bin/post.cgi")
r.s(276, 79, b"multipart/form-data")
r.u8(273, 1)
r.save("form_start_2.rec")

r = Record("form")  # a GET marker changed to "Jump to page"
r.u8(4, 1)
r.s(17, 255, b"/cgi-bin/query")
r.s(276, 79, b"text/plain")
r.u8(273, 1)
r.u8(4, 3)
r.s(17, 255, b"")
r.s(276, 79, b"")
r.u8(273, 0)
r.save("form_start_3.rec")

r = Record("form")
r.u8(4, 4)
r.s(17, 255, b"orders@example.org")
r.save("form_start_4.rec")

r = Record("form")  # an existing "save to file" marker confirmed as it was
r.u8(4, 5)
r.s(17, 255, b"Choose where to keep it")
r.save("form_start_5.rec")

# ---- server-side elements: new ones with their defaults, the identifier
# typed as IDENT and the server file as FILE ----
FILE = 'data/"list".txt'
for element in (2, 6, 7, 11, 12):
    r = Record("dyn")
    r.u8(4, element)
    if element == 2:
        r.u8(177, 40)
        r.u8(178, 20)
    elif element == 6:
        r.u8(182, 0)
        r.u8(179, 10)
    elif element == 7:
        r.u8(182, 0)
    elif element == 11:
        r.u8(448, 1)
        r.u8(449, 1)
    r.s(320, 127, attribute(FILE))
    r.s(17, 79, attribute(IDENT))
    r.u8(183, 0)
    r.save("server_element_%d.rec" % element)

# An old box (element 1, width 33) confirmed on "Not supported".
r = Record("dyn")
r.u8(4, 1)
r.u8(179, 33)
r.s(320, 127, attribute(FILE))
r.s(17, 79, attribute(IDENT))
r.u8(183, 0)
r.save("server_element_1.rec")

# ---- buttons ----
NO = -1
r = Record("button")  # a new submit button, caption typed as CAPTION
CAPTION = 'Send "now" #$%&'
r.u8(4, 1)
r.s(97, 79, attribute(CAPTION))
r.s(17, 79, b"")
r.i32(181, NO)
r.i32(177, NO)
r.save("button_submit.rec")

r = Record("button")  # an existing clear button (4) confirmed: saved as reset
r.u8(4, 4)
r.s(97, 79, b"Clear")
r.s(17, 79, b"")
r.i32(177, NO)
r.i32(181, NO)
r.u8(4, 3)
r.save("button_reset.rec")

IMAGE_ID = 0x05000000  # image object 0
r = Record("button")  # a 200 x 100 picture shown at 50 percent
r.u8(4, 1)
r.s(97, 79, b"Button text")
r.s(17, 79, b"")
r.i32(181, NO)
r.i32(177, IMAGE_ID)
r.i16(186, 200)
r.i16(188, 100)
r.i16(190, 100)
r.i16(192, 50)
r.u8(194, 1)
r.save("button_image.rec")
