"""The launcher's icons: the mole at full height with its paws on the rim (sprite frame 14),
centred in its square, at the sizes of the desktop's hicolor icon theme.

64 px is the frame itself; larger sizes repeat each pixel, so the pixel art stays crisp; 32 and
48 px average blocks of pixels (alpha-weighted, in integers). Averaged down to 16 px the face
turns to mud, so that size is the same mole redrawn pixel by pixel in the sprites' colours.
"""

import sprites

SIZES = (16, 32, 48, 64, 128, 256)
FRAME = 14


# The 16 px mole, left half; the right half is its mirror image.
SMALL_HALF = [
    '........',
    '......oo',
    '....oolg',
    '...ollgg',
    '...ogwwg',
    '...ogwpg',
    '...ogggg',
    '...oggmn',
    '...ogmmm',
    '...oggmm',
    '..eoOggg',
    '.eLkkggg',
    'eLEkkEEE',
    'eEEEEEEE',
    '.eddddEE',
    '..eeeeee',
]
SMALL_COLOURS = {'o': 'mole_outline', 'g': 'olive', 'l': 'olive_light', 'w': 'eye_white',
                 'p': 'pupil', 'n': 'nose', 'm': 'muzzle', 'e': 'earth_outline', 'E': 'earth',
                 'L': 'earth_light', 'd': 'earth_shadow', 'O': 'opening', 'k': 'paw'}


def _small_rgba():
    def colour(ch):
        if ch == '.':
            return (0, 0, 0, 0)
        return sprites.PALETTE[sprites.C[SMALL_COLOURS[ch]]] + (255,)
    return [[colour(ch) for ch in half + half[::-1]] for half in SMALL_HALF]


def _frame_rgba():
    """Frame 14 as rows of (r, g, b, a), moved up so that its drawn rows sit in the middle."""
    pixels = sprites.draw_frame(FRAME)
    size = sprites.CELL
    rows = [y for y in range(size) if any(pixels[y])]
    shift = rows[0] - (size - (rows[-1] - rows[0] + 1)) // 2
    out = []
    for y in range(size):
        source = y + shift
        row = []
        for x in range(size):
            index = pixels[source][x] if 0 <= source < size else 0
            row.append(sprites.PALETTE[index] + (255,) if index else (0, 0, 0, 0))
        out.append(row)
    return out


def _scaled(image, size):
    """image (square, side n) at side size: each pixel repeated size / n times when that is
    whole, else blocks of n / size pixels averaged (the side is first multiplied by 3 so that
    48 px, three quarters of 64, is a whole block too)."""
    n = len(image)
    if size % n == 0:
        k = size // n
        return [[image[y // k][x // k] for x in range(size)] for y in range(size)]
    up = 3 if (3 * n) % size == 0 and n % size else 1
    block = up * n // size
    assert block * size == up * n
    out = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0
            for sy in range(y * block, (y + 1) * block):
                for sx in range(x * block, (x + 1) * block):
                    pr, pg, pb, pa = image[sy // up][sx // up]
                    r, g, b, a = r + pr * pa, g + pg * pa, b + pb * pa, a + pa
            count = block * block
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                # Colours un-premultiplied, everything rounded half up.
                row.append(((2 * r + a) // (2 * a), (2 * g + a) // (2 * a), (2 * b + a) // (2 * a),
                            (2 * a + count) // (2 * count)))
        out.append(row)
    return out


def icons():
    """Side -> rows of (r, g, b, a) for every size."""
    frame = _frame_rgba()
    return {size: _small_rgba() if size == 16 else _scaled(frame, size) for size in SIZES}
