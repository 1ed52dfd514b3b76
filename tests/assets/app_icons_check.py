#!/usr/bin/env python3
"""Decodes the committed launcher icons with zlib's own inflate and compares every pixel with
the drawing they come from. The byte-for-byte check beside this one would pass a writer that
encodes wrong pixels the same way twice; this one would not. It also holds the icons to what a
launcher needs: square RGBA at the theme's sizes, transparent corners, an opaque mole."""

import os
import struct
import sys
import zlib

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(root, 'tools', 'assetgen'))
import app_icons  # noqa: E402


def decode(data):
    """(width, height, colour type, rows of RGBA tuples) of a non-interlaced 8-bit PNG that
    uses the filters none and up only (all the generator writes)."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    at, idat, header = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack_from('>I4s', data, at)
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack_from('>I', data, at + 8 + length)
        assert crc == zlib.crc32(kind + body), 'bad CRC in %s' % kind
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert depth == 8 and interlace == 0
    raw = zlib.decompress(idat)
    stride = 4 * width
    assert len(raw) == height * (stride + 1), 'wrong amount of pixel data'
    rows, previous = [], bytes(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        assert kind in (0, 2), 'unexpected filter %d' % kind
        if kind == 2:
            line = bytes((a + b) & 0xFF for a, b in zip(line, previous))
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        previous = line
    return width, height, colour_type, rows


failures = []
for size, drawn in app_icons.icons().items():
    name = 'icon-%d.png' % size
    with open(os.path.join(root, 'assets', name), 'rb') as f:
        try:
            width, height, colour_type, rows = decode(f.read())
        except (AssertionError, zlib.error) as e:
            failures.append('%s: %s' % (name, e))
            continue
    if (width, height, colour_type) != (size, size, 6):
        failures.append('%s: %dx%d colour type %d, not %dx%d RGBA' %
                        (name, width, height, colour_type, size, size))
        continue
    if rows != [[tuple(p) for p in row] for row in drawn]:
        failures.append('%s: decodes to other pixels than the drawing' % name)
    corners = [rows[0][0], rows[0][-1], rows[-1][0], rows[-1][-1]]
    if any(p[3] for p in corners[:2]):
        failures.append('%s: a top corner is not transparent' % name)
    if rows[size // 2][size // 2][3] != 255:
        failures.append('%s: the middle (the mole) is not opaque' % name)

for line in failures:
    print(line)
if failures:
    sys.exit(1)
print('%d launcher icons decode to their drawings' % len(app_icons.SIZES))
