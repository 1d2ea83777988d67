#!/usr/bin/env python3
"""Writes the expected table fields and cell blocks of new tables.

Independent of the program: each case states the table as a person would
read it (column shares, fill per cell) and packs it with struct.

<case>.rec holds, in this order, the record bytes a new table sets:
offsets 5-54 (column size modes), 55 (width in percent), 66 (preset),
89-94 (percent width, padding, spacing, border, rows, columns) and 97-196
(column sizes). <case>.cells holds the cell block, absent for "Simple".
Run from this folder: python3 make_goldens.py
"""
import struct

MAIN = 0xFFC0A0     # red 160, green 192, blue 255 as 0x00BBGGRR
SECOND = 0xFFF0E0   # red 224, green 240, blue 255
NONE = -1


def record(rows, cols, preset, border=0):
    share = 100 // cols
    out = bytes([0] * 50)                       # every column in percent
    out += struct.pack('<B', 1)                 # width in percent
    out += struct.pack('<B', preset)
    padding = 2                                 # a new table's default
    spacing = 2 if preset == 0 else 0
    out += struct.pack('<6B', share * cols, padding, spacing, border, rows, cols)
    out += struct.pack('<50h', *([share] * 50))
    return out


def cells(grid):
    return b''.join(struct.pack('<i', code) for row in grid for code in row)


def write(name, rec, grid=None):
    with open(name + '.rec', 'wb') as f:
        f.write(rec)
    if grid is not None:
        with open(name + '.cells', 'wb') as f:
            f.write(cells(grid))


# "List", 4 rows of 3: the last column always the second colour, the first
# two filled on rows 0 and 2 only.
write('list_4x3', record(4, 3, 11), [
    [MAIN, MAIN, SECOND],
    [NONE, NONE, SECOND],
    [MAIN, MAIN, SECOND],
    [NONE, NONE, SECOND],
])

# Seven columns of 14 percent make 98; "Alternate rows", 2 rows, border.
write('alternate_rows_2x7', record(2, 7, 1, border=1), [
    [MAIN] * 7,
    [NONE] * 7,
])

# "Simple": no block at all.
write('simple_2x2', record(2, 2, 0))

# "First column" filled with image 5: 3 in the top byte, the index below.
IMAGE5 = 0x03000005
write('first_column_image_3x2', record(3, 2, 5), [
    [IMAGE5, NONE],
    [IMAGE5, NONE],
    [IMAGE5, NONE],
])
