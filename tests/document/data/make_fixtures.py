#!/usr/bin/python3
"""Writes the .okw fixtures of the document-file tests, byte by byte.

This writer shares no code with the program's own: it builds each file from
the format (header, kind table, record area, data area, records by kind) with
nothing but the struct module, so that an offset that the program's reader
and writer both get wrong the same way still shows up as a failing test.

Run it with /usr/bin/python3 from anywhere; it rewrites the files next to
itself and fixtures.txt, the list of what a reader must find in each one.
The output is deterministic: running it twice gives the same bytes.

File layout (all integers little-endian):
    0      1978 bytes   header
    1978   12 x N       kind table: per kind (offset in the record area,
                        record size, number of slots); N = header[1620] + 1
    ...    i32 L        length of the record area
    D      L bytes      record area, D = 1982 + 12 N
    D + L  rest         data area; records hold block positions relative to it

The fixtures:

  site_v2.okw              a current document: two page slots (one in use with
                           text and an export name, one free), an internet
                           link, a file link with data, a keyword, an image
                           with data, the global-properties object and two
                           paragraph styles.
  v1_map_link.okw          a version-1 document (upgradeable header, older and
                           shorter records) with one clickable map (kind 6) and
                           one old file link (kind 2); a special link and a
                           small object refer to them by their old ids.
  cover_out_of_range.okw   two pages and a cover index of 2 (= page count),
                           a contents index of -1; a mixed-case signature; a
                           kind table of 27 entries; no paragraph style.
  long_strings.okw         every short string has the length byte 255; the
                           reader must clamp each to its field; the page's
                           export name claims more characters than its block.
  empty.okw                zero bytes.
  short_1000.okw           1000 bytes beginning with the signature.
  header_only.okw          a valid header and nothing after it.
  bad_signature.okw        "RAVX" instead of "RAVO".
  version3.okw             format version 3.
  lastkind27.okw           last-kind-index byte 27.
  v1_too_old.okw           version 1 with last-kind-index 7.
  damaged_*.okw            the small document of damaged_base() with one
                           defect each (fixtures.txt says which); each must
                           fail with "Error reading file: " and nothing else.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

HEADER_BYTES = 1978
REC_BYTES = 668

# Stored record size by kind (0..26).
REC_SIZE = [292, 133, 93, 93, 80, 667, 667, 465, 220, 112, 47, 28, 80, 67, 0,
            0, 553, 103, 38, 75, 192, 460, 203, 364, 46, 0, 0]


def object_id(kind, index):
    return struct.unpack('<i', struct.pack('<I', (kind << 24) | (index & 0xFFFFFF)))[0]


class Bytes:
    """A fixed-size little-endian byte buffer with typed setters."""

    def __init__(self, size, fill):
        self.b = bytearray([fill]) * size

    def i32(self, off, v):
        struct.pack_into('<i', self.b, off, v)

    def u32(self, off, v):
        struct.pack_into('<I', self.b, off, v)

    def i16(self, off, v):
        struct.pack_into('<h', self.b, off, v)

    def u16(self, off, v):
        struct.pack_into('<H', self.b, off, v)

    def u8(self, off, v):
        self.b[off] = v

    def raw(self, off, data):
        self.b[off:off + len(data)] = data

    def string(self, off, maxlen, text, length=None):
        """A short string: length byte then the characters (cp1252)."""
        data = text.encode('cp1252')
        assert len(data) <= maxlen, (text, maxlen)
        self.b[off] = len(data) if length is None else length
        self.b[off + 1:off + 1 + len(data)] = data


# ---------------------------------------------------------------- header --

def header(title='Fixture site', version=2, last_kind=25, save_counter=7,
           signature=b'RAVO', cover=0, contents=0, prefix='fixsite',
           global_props=0):
    h = Bytes(HEADER_BYTES, 0)
    h.raw(0, signature)
    h.string(4, 79, title)
    h.i32(1342, 0)                # page-order tree: none yet
    h.string(1346, 16, prefix)
    h.string(1380, 79, 'Fixture Company')
    h.string(1460, 79, '(c) fixtures')
    h.string(1540, 79, 'fixture author')
    h.u8(1620, last_kind)
    h.i16(1621, version)
    h.u8(1623, 0)
    h.i32(1624, contents)
    h.i32(1628, cover)
    h.i32(1632, save_counter)
    h.u8(1639, 1)
    h.u8(1641, 1)
    h.string(1642, 39, 'Courier New')
    h.string(1682, 39, 'Arial')
    h.i16(1722, 96)
    h.i32(1724, -1)
    h.i32(1728, -1)
    h.i32(1732, 0)
    h.u32(1736, 0xF0F0F0)
    h.i32(1740, -1)
    h.u16(1744, 1033)
    h.u32(1746, 0x000000)
    h.u32(1750, 0xFF0000)
    h.u32(1754, 0x0000FF)
    h.i32(1758, global_props)
    h.u8(1762, 1)
    h.u8(1784, 1)
    return h


# ---------------------------------------------------------------- records --
# Each maker returns the record's stored bytes (its kind's size unless told),
# written as the program would hold them: 0xFF everywhere, then the free
# defaults, then the fields of an object in use.

class DataArea:
    def __init__(self):
        self.b = bytearray()

    def add(self, data):
        pos = len(self.b)
        self.b += data
        return pos


def page(data, title, text, save_counter, export_name=None, keywords=(),
         size=292, free=False):
    r = Bytes(REC_BYTES, 0xFF)
    r.u8(4, 3 if free else 0)
    r.string(5, 71, title)
    r.i16(77, 0)
    r.i16(79, -1)
    r.i32(81, -1)
    r.i32(85, -1)
    r.u32(89, 0x000000)
    r.u32(93, 0xFF0000)
    r.u32(97, 0x0000FF)
    r.u32(101, 0xF0F0F0)
    for slot in range(20):
        r.i32(105 + 4 * slot, keywords[slot] if slot < len(keywords) else -1)
    r.u8(189, 1 if free else 0)
    r.i16(191, 1033)
    r.u8(193, 0)
    r.u8(194, 0)
    r.u8(195, 2)
    r.i32(196, save_counter)
    r.u8(200, 0)
    r.i32(288, 0)
    if text is not None and not free:
        blob = text.encode('cp1252') + b'\0'
        r.i32(0, data.add(blob))
        r.i32(185, len(blob))
    elif not free:
        r.i32(0, 0)
        r.i32(185, 0)
    if export_name is not None:
        # The page's second block: i32 leading-block length (0), i32 N, N characters.
        name = export_name.encode('cp1252')
        blob = struct.pack('<ii', 0, len(name)) + name
        r.i32(239, data.add(blob))
        r.i32(243, len(blob))
    return bytes(r.b[:size])


def internet_link(address, status=4):
    r = Bytes(REC_BYTES, 0xFF)
    r.u8(4, status)
    r.string(5, 127, address)
    return bytes(r.b[:133])


def file_link(data, archive_name, content, save_counter, size=93, status=4):
    r = Bytes(REC_BYTES, 0xFF)
    r.u8(4, status)
    r.string(5, 78, archive_name)
    r.i32(0, data.add(content))
    r.i32(85, len(content))
    r.i32(89, save_counter)
    return bytes(r.b[:size])


def keyword(name):
    r = Bytes(REC_BYTES, 0xFF)
    r.string(0, 79, name)
    return bytes(r.b[:80])


def image(data, name, archive_name, content, save_counter, size=667, zones=()):
    r = Bytes(REC_BYTES, 0xFF)
    r.u8(4, 0)
    r.string(5, 71, name)
    r.i32(77, save_counter)
    r.i16(85, 1)
    r.i16(87, 1)
    r.u8(89, 0)
    r.string(94, 75, archive_name)
    r.i32(0, data.add(content))
    r.i32(174, len(content))
    for n, (link, left, top, width, height) in enumerate(zones):
        z = 182 + 16 * n
        r.i32(z, link)
        r.i32(z + 4, 0)
        r.i16(z + 8, left)
        r.i16(z + 10, top)
        r.i16(z + 12, width)
        r.i16(z + 14, height)
    r.i32(662, -1)
    r.u8(666, 0)
    return bytes(r.b[:size])


def special_link(target):
    r = Bytes(REC_BYTES, 0xFF)
    r.u8(4, 1)                    # jump to a target
    r.i32(9, -1)
    r.i32(13, target)
    r.u8(17, 0)
    r.u8(18, 0)
    r.string(19, 19, 'Rv')
    return bytes(r.b[:47])


def small_object(status, reference):
    r = Bytes(REC_BYTES, 0xFF)
    r.u8(4, status)
    r.i32(5, reference)
    r.u8(17, 0)
    return bytes(r.b[:28])


def dbloc(data, name, role, lines):
    r = Bytes(REC_BYTES, 0xFF)
    r.u8(4, 7)
    r.string(17, 15, name)
    r.u8(46, role)
    r.i32(47, -1)
    for n in range(4):
        r.i32(51 + 4 * n, -1)
    blob = b''.join(line.encode('cp1252') + b'\r\n' for line in lines)
    r.i32(0, data.add(blob))
    r.i32(13, len(blob))
    return bytes(r.b[:67])


def paragraph_style(name):
    r = Bytes(REC_BYTES, 0)
    r.string(5, 32, name)
    r.string(39, 32, 'Arial')
    r.i16(72, 10)
    r.i32(74, 0)
    r.i16(79, -1)
    r.u32(81, 0xFF0000)
    r.u8(85, 4)
    r.i16(86, 10)
    r.i16(88, 10)
    r.i16(94, 0x8300 - 0x10000)
    r.u8(98, 1)
    r.u8(4, 1)
    return bytes(r.b[:103])


def gif_1x1(total_size):
    """A valid 1x1 GIF padded to total_size bytes with a comment extension."""
    head = b'GIF89a' + struct.pack('<HH', 1, 1) + b'\x80\x00\x00' + b'\x00\x00\x00\xff\xff\xff'
    tail = b'\x2c' + struct.pack('<HHHH', 0, 0, 1, 1) + b'\x00' + b'\x02\x02\x44\x01\x00' + b'\x3b'
    room = total_size - len(head) - len(tail) - 3   # 0x21 0xFE ... 0x00
    comment = bytearray()
    n = 0
    while room > 0:
        chunk = min(255, room - 1)
        if chunk <= 0:
            break
        comment += bytes([chunk]) + bytes((n + i) % 26 + 65 for i in range(chunk))
        n += chunk
        room -= chunk + 1
    blob = head + b'\x21\xfe' + bytes(comment) + b'\x00' + tail
    return blob + b'\x00' * (total_size - len(blob))


def text_file(lines):
    return ''.join('%s line %03d\r\n' % (lines[0], n) for n in range(lines[1])).encode('ascii')


# ---------------------------------------------------------------- document --

class Doc:
    """Kinds 0 .. last_kind with their records; build() lays out the file."""

    def __init__(self, hdr, sizes=None):
        self.hdr = hdr
        self.n = hdr.b[1620] + 1
        self.kinds = {}
        self.sizes = dict(sizes or {})
        self.data = DataArea()

    def add(self, kind, record):
        self.kinds.setdefault(kind, []).append(record)
        size = self.sizes.setdefault(kind, REC_SIZE[kind] if kind < len(REC_SIZE) else 0)
        assert len(record) == size, (kind, len(record), size)
        return len(self.kinds[kind]) - 1

    def build(self, table_patch=None, length_patch=None):
        area = bytearray()
        table = []
        for k in range(self.n):
            recs = self.kinds.get(k, [])
            size = self.sizes.get(k, REC_SIZE[k] if k < len(REC_SIZE) else 0)
            table.append([len(area), size, len(recs)])
            for r in recs:
                area += r
        if table_patch:
            for k, field, value in table_patch:
                table[k][field] = value
        length = len(area) if length_patch is None else length_patch
        out = bytearray(self.hdr.b)
        for off, size, count in table:
            out += struct.pack('<iii', off, size, count)
        out += struct.pack('<i', length)
        d = len(out)
        out += area
        data_start = len(out)
        out += self.data.b
        self.layout = {'D': d, 'L': len(area), 'data': data_start, 'table': table}
        return bytes(out)


# ---------------------------------------------------------------- fixtures --

FIXTURES = []   # (file name, bytes, description lines)


def fixture(name, data, *lines):
    FIXTURES.append((name, data, list(lines)))


def make_site_v2():
    sc = 7
    gp = object_id(13, 0)
    d = Doc(header(title='Fixture site', save_counter=sc, prefix='fixsite', global_props=gp))
    welcome = 'Welcome to the fixture site.'
    d.add(0, page(d.data, 'Home', welcome, sc, export_name='home', keywords=[0]))
    d.add(0, page(d.data, 'Untitled 7', None, sc, free=True))
    d.add(1, internet_link('http://example.com/', status=4))
    readme = text_file(('readme', 40))
    d.add(3, file_link(d.data, 'readme.txt', readme, sc))
    d.add(4, keyword('alpha'))
    logo = gif_1x1(4096)
    d.add(5, image(d.data, 'Logo', 'logo.gif', logo, sc))
    d.add(13, dbloc(d.data, 'db', 1, ['index', 'index.htm', 'cart', 'js.js', 'charset', 'iso-8859-1']))
    d.add(17, paragraph_style('Body text'))
    d.add(17, paragraph_style('Table text'))
    out = d.build()
    base = d.layout['data']
    # Absolute positions of the lazily read blocks (for counting-reader tests).
    file_pos = base + struct.unpack_from('<i', d.kinds[3][0], 0)[0]
    img_pos = base + struct.unpack_from('<i', d.kinds[5][0], 0)[0]
    fixture('site_v2.okw', out,
            'result: loads, no message',
            'header: version 2, last kind 25, title "Fixture site", export prefix "fixsite", save counter %d, '
            'cover 0, contents 0, global-properties id 0x0D000000' % sc,
            'counts in the file (and after loading): 0=2 1=1 3=1 4=1 5=1 13=1 17=2, every other kind 0',
            'page 0: in use, title "Home", text "Welcome to the fixture site." + NUL (%d bytes), '
            'keyword slot 0 = keyword 0, export name "home" (second block i32 0, i32 4, "home")' % (len(welcome) + 1),
            'page 1: free, title "Untitled 7"',
            'internet link 0: "http://example.com/", stored status 4, classified 7 ("http:") on reading',
            'file link 0: "readme.txt", %d bytes of data at absolute offset %d (not read when opening)' % (
                len(readme), file_pos),
            'keyword 0: "alpha"',
            'image 0: name "Logo", archive "logo.gif", 1x1, %d bytes of GIF data at absolute offset %d '
            '(not read when opening)' % (len(logo), img_pos),
            'dbloc 0: role 1, site options index=index.htm, cart=js.js, charset=iso-8859-1',
            'styles: 0 "Body text" (default style), 1 "Table text" (default table style), font "Arial"',
            'record area: D=%d L=%d; data area at %d, %d bytes' % (
                d.layout['D'], d.layout['L'], base, len(d.data.b)))


def make_v1():
    sc = 10
    # Version-1 files carry shorter records for pages, file links and images.
    sizes = {0: 242, 2: 89, 3: 89, 5: 662, 6: 662}
    h = header(title='Old site', version=1, last_kind=12, save_counter=sc, prefix='oldsite')
    h.string(1363, 16, 'secret')      # the password field, emptied by the upgrade
    h.string(1380, 79, 'Old Company')
    h.i32(1724, 0)
    h.i32(1728, 0)
    h.u32(1736, 0)
    h.u32(1750, 0)
    h.u32(1754, 0)
    h.u16(1744, 0)
    d = Doc(h, sizes)
    d.add(0, page(d.data, 'Old page', 'Old text', sc, size=242))
    d.add(0, page(d.data, 'Lost page', None, sc, size=242))   # in use but no text: freed on reading
    d.add(2, file_link(d.data, 'manual.txt', text_file(('manual', 10)), sc, size=89))
    d.add(3, file_link(d.data, 'notes.txt', text_file(('notes', 5)), sc, size=89))
    d.add(5, image(d.data, 'Photo', 'photo.gif', gif_1x1(300), sc, size=662))
    d.add(6, image(d.data, 'Site map', 'map.gif', gif_1x1(200), sc, size=662,
                   zones=[(object_id(0, 0), 0, 0, 10, 10)]))
    d.add(10, special_link(object_id(2, 0)))
    d.add(11, small_object(13, object_id(6, 0)))
    out = d.build()
    fixture('v1_map_link.okw', out,
            'result: loads, no message',
            'header: version 1 (stays 1 in memory), last kind 12 (13 kind-table entries), save counter %d, '
            'title "Old site"; the upgrade empties the password field ("secret" in the file) and company '
            '("Old Company"), export prefix from the file name ("v1_map_l"), header/footer page -1 '
            '(0 in the file), colours text 0 link 0xFF0000 visited 0x0000FF, background 0xF0F0F0, '
            'language 1033' % sc,
            'stored record sizes: page 242, file links 89, images and maps 662',
            'in the file: pages 2, kind 2 one ("manual.txt"), kind 3 one ("notes.txt"), kind 5 one '
            '("photo.gif"), kind 6 one (name "Site map", archive "map.gif", zone 0 link 0 at 0,0 10x10), '
            'kind 10 one, kind 11 one',
            'after loading: Count(2)=0, Count(6)=0, Count(5)=2, Count(3)=2; old id 0x06000000 resolves to the '
            'image named "Site map" (record 662 = 0, 666 = 0, 77 = %d); old id 0x02000000 resolves to the file '
            'object "manual.txt"' % (sc - 1),
            'page 0: title "Old page", text "Old text" + NUL, upgraded: language 1033, text version 1, change '
            'stamp %d, header and footer page -1, slide interval 5, byte 194 = 0' % (sc - 1),
            'page 1: in use in the file with no text (size 0): freed on reading (status 3, title "Untitled n")',
            'image 0 "photo.gif": upgraded 662 = -1, 666 = 0, change stamp %d' % (sc - 1),
            'file links: change stamp %d after reading' % (sc - 1),
            'special link 0: action 1, target 0x02000000 (the old file link)',
            'small object 0: status 13, reference 0x06000000 (the old clickable map)',
            'no paragraph style in the file: the default styles are made')


def make_cover():
    sc = 4
    h = header(title='Cover test', last_kind=26, save_counter=sc, signature=b'rAvO', cover=2,
               contents=-1, prefix='cover')
    d = Doc(h)
    d.add(0, page(d.data, 'First', 'one', sc))
    d.add(0, page(d.data, 'Second', 'two', sc))
    fixture('cover_out_of_range.okw', d.build(),
            'result: loads, no message',
            'signature "rAvO" (compared after upper-casing); last kind 26 (27 kind-table entries, kind 26 empty)',
            'counts in the file: 0=2, every other kind 0; no paragraph style and no global-properties object '
            'in the file: the reader may add them (default styles, site options)',
            'cover page index 2 in the file (= page count) and contents index -1: both read as 0')


def make_long_strings():
    sc = 5
    h = header(title='', save_counter=sc, prefix='')
    h.string(4, 79, 'H' * 79, length=255)
    h.string(1346, 16, 'p' * 16, length=255)
    d = Doc(h)
    rec = bytearray(page(d.data, 'x', 'text', sc))
    rec[5] = 255
    rec[6:6 + 71] = b'T' * 71
    # Export name block: i32 0, i32 N far beyond the block, 3 characters.
    blob = struct.pack('<ii', 0, 0x7FFFFFFF) + b'abc'
    struct.pack_into('<i', rec, 239, d.data.add(blob))
    struct.pack_into('<i', rec, 243, len(blob))
    d.add(0, bytes(rec))
    kw = bytearray(keyword('k'))
    kw[0] = 255
    kw[1:80] = b'K' * 79
    d.add(4, bytes(kw))
    fl = bytearray(file_link(d.data, 'f', b'file', sc))
    fl[5] = 255
    fl[6:6 + 78] = b'F' * 78
    d.add(3, bytes(fl))
    fixture('long_strings.okw', d.build(),
            'result: loads, no message (string lengths clamped to their fields)',
            'header title: length byte 255, reads as "H" x 79; export prefix: length byte 255, reads as "p" x 16',
            'page 0 title: length byte 255, reads as "T" x 71',
            'page 0 export name: second block (11 bytes) claims 0x7FFFFFFF characters, holds "abc": '
            'no read past the block ("abc" or "", never more)',
            'keyword 0: length byte 255, reads as "K" x 79',
            'file link 0 archive name: length byte 255, reads as "F" x 78; 4 bytes of data "file"',
            'counts in the file: 0=1 3=1 4=1')


def damaged_base():
    """The small document the damaged fixtures start from."""
    sc = 3
    d = Doc(header(title='Damaged', save_counter=sc, prefix='damaged'))
    d.add(0, page(d.data, 'Page', 'Some text', sc, export_name='page'))
    d.add(3, file_link(d.data, 'data.bin', bytes(range(256)) * 4, sc))
    d.add(4, keyword('kw'))
    d.add(5, image(d.data, 'Pic', 'pic.gif', gif_1x1(512), sc))
    return d


def patched_record(d, kind, index, off, fmt, value):
    rec = bytearray(d.kinds[kind][index])
    struct.pack_into(fmt, rec, off, value)
    d.kinds[kind][index] = bytes(rec)


def make_damaged():
    fail = 'result: fails; messages: Info "Error reading file: " + the file name, nothing else; ' \
           'the document in memory stays as it was'

    d = damaged_base()
    good = d.build()
    L = d.layout['L']
    fixture('damaged_base_ok.okw', good,
            'result: loads, no message (the undamaged base of the damaged_* files)',
            'counts in the file: 0=1 3=1 4=1 5=1; page "Page" text "Some text", export name "page"; file link "data.bin" '
            '1024 bytes; keyword "kw"; image "Pic" archive "pic.gif" 512 bytes',
            'record area: D=%d L=%d; data area at %d' % (d.layout['D'], L, d.layout['data']))

    d = damaged_base()
    fixture('damaged_kind_offset.okw', d.build(table_patch=[(4, 0, L)]), fail,
            'kind 4 (1 record of 80 bytes) has offset %d = L: its record lies past the record area' % L)

    d = damaged_base()
    fixture('damaged_count_overflow.okw', d.build(table_patch=[(1, 1, 0x10000000), (1, 2, 16), (1, 0, L)]), fail,
            'kind 1: offset L, record size 0x10000000, count 16: count x size = 2^32, 0 in 32 bits')

    d = damaged_base()
    whole = d.build()
    cut = d.layout['D'] + L // 2
    fixture('damaged_records_truncated.okw', whole[:cut], fail,
            'the file ends in the middle of the record area (L = %d, %d bytes of it present)' % (L, L // 2))

    d = damaged_base()
    fixture('header_only.okw', d.build()[:HEADER_BYTES], fail,
            'a valid version-2 header and nothing after it (no kind table)')

    d = damaged_base()
    data_len = len(d.data.b)
    pos = struct.unpack_from('<i', d.kinds[5][0], 0)[0]
    patched_record(d, 5, 0, 174, '<i', data_len - pos + 1)
    fixture('damaged_block_outside.okw', d.build(), fail,
            'image 0 (read lazily): its block starts inside the data area and ends 1 byte past the end of the file')

    d = damaged_base()
    patched_record(d, 3, 0, 0, '<i', len(d.data.b) + 100)
    patched_record(d, 3, 0, 85, '<i', 10)
    fixture('damaged_block_past_end.okw', d.build(), fail,
            'file link 0 (read lazily): block position 100 bytes past the end of the data area, size 10')

    d = damaged_base()
    patched_record(d, 0, 0, 239, '<i', 0x7FFFFFF0)
    patched_record(d, 0, 0, 243, '<i', 0x20)
    fixture('damaged_block_overflow.okw', d.build(), fail,
            'page 0 second block: position 0x7FFFFFF0, size 0x20 (the 32-bit sum wraps negative)')

    d = damaged_base()
    patched_record(d, 5, 0, 0, '<i', -64)
    patched_record(d, 5, 0, 174, '<i', 64)
    fixture('damaged_negative_block.okw', d.build(), fail,
            'image 0: block position -64, size 64 (would lie in the record area)')

    d = damaged_base()
    fixture('damaged_kind14.okw', d.build(table_patch=[(14, 1, 0), (14, 2, 0x7FFFFFFF), (14, 0, L)]), fail,
            'kind 14: record size 0, count 0x7FFFFFFF')
    d = damaged_base()
    fixture('damaged_kind15.okw', d.build(table_patch=[(15, 1, 0), (15, 2, 1), (15, 0, L)]), fail,
            'kind 15: record size 0, count 1')
    d = damaged_base()
    d.sizes[25] = 4
    d.kinds[25] = [b'\0\0\0\0', b'\0\0\0\0']
    fixture('damaged_kind25.okw', d.build(), fail,
            'kind 25: record size 4, count 2, its 8 bytes present in the record area')

    d = damaged_base()
    fixture('damaged_negative_size.okw', d.build(table_patch=[(1, 1, -133), (1, 2, 1)]), fail,
            'kind 1: record size -133, count 1')
    d = damaged_base()
    fixture('damaged_negative_count.okw', d.build(table_patch=[(4, 2, -1)]), fail,
            'kind 4: count -1')
    d = damaged_base()
    fixture('damaged_negative_offset.okw', d.build(table_patch=[(4, 0, -80)]), fail,
            'kind 4: offset -80 with one record of 80 bytes (offset + count x size = 0, would read the kind table)')
    d = damaged_base()
    fixture('damaged_negative_length.okw', d.build(length_patch=-1), fail,
            'record area length L = -1')


def make_header_cases():
    base = damaged_base().build()

    def patched(off, data):
        b = bytearray(base)
        b[off:off + len(data)] = data
        return bytes(b)

    err = 'then Info "Error reading file: " + the file name; the document in memory stays as it was'
    fixture('bad_signature.okw', patched(0, b'RAVX'),
            'result: fails; messages: Info "Unrecognized format.", ' + err)
    fixture('version3.okw', patched(1621, struct.pack('<h', 3)),
            'result: fails; messages: Error beginning "Unsupported file." (second line: get a newer release), ' + err)
    fixture('lastkind27.okw', patched(1620, bytes([27])),
            'result: fails; messages: Info with the text beginning "Unsupported file.", ' + err)
    fixture('v1_too_old.okw', patched(1620, bytes([7]) + struct.pack('<h', 1)),
            'result: fails; messages: Info "Warning: this file was saved by a version of the program\\r'
            'older than 0.98. It is no longer supported. UNSUPPORTED\\r", ' + err)
    fixture('empty.okw', b'',
            'result: loads, no message; a new document whose export prefix is "empty_ok" '
            '("empty.okw" through LettersDigitsBlank, UnderscoreUnsafe, cut to 8, lower case); '
            'OKWFileName is the empty file')
    short = bytearray(b'RAVO') + bytes(996)
    fixture('short_1000.okw', bytes(short),
            'result: fails; messages: Info "Error reading file: " + the file name, nothing else '
            '(1000 bytes beginning "RAVO": too short for a header)')


def main():
    make_site_v2()
    make_v1()
    make_cover()
    make_long_strings()
    make_damaged()
    make_header_cases()
    names = set()
    for name, data, _ in FIXTURES:
        assert name not in names, name
        names.add(name)
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)
    with open(os.path.join(HERE, 'fixtures.txt'), 'w', newline='\n') as f:
        f.write('# What a reader must find in each .okw fixture; written by make_fixtures.py, do not edit.\n')
        f.write('# Offsets are absolute file offsets unless said otherwise; ids are object ids\n')
        f.write('# (kind << 24 | index). Messages are the boxes of the message responder, in order.\n')
        for name, data, lines in sorted(FIXTURES):
            f.write('\n[%s]\nsize: %d\n' % (name, len(data)))
            for line in lines:
                f.write(line + '\n')
    print('wrote %d fixtures to %s' % (len(FIXTURES), HERE))


if __name__ == '__main__':
    sys.exit(main())
