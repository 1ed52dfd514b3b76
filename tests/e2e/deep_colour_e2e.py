#!/usr/bin/env python3
"""The desktop program on a 30-bit (deep colour) X screen.

    deep_colour_e2e.py PATH_TO_MOLE

An Xvfb of depth 30 with a picture on the root window that uses every one of the 1,024
levels of each channel. The game keeps 8 bits a channel: what its window shows, read back
and taken to the nearest 8-bit level, must be the desktop taken to the nearest 8-bit level,
everywhere outside its first dialog; and each of its channels the level nearest to that 8-bit
value. A conversion that truncates on the way in shows many pixels one level darker; one that
widens 8 bits by repeating their top bits is off by one level in a quarter of the values. The desktop must be as it was after the game. Exits 77
(skipped) when Xvfb or xdotool is missing.
"""

import array
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e  # noqa: E402
import xroot  # noqa: E402
from desktop_e2e import Failure  # noqa: E402

SKIP = 77
WIDTH, HEIGHT = 1024, 768


def channel(mask):
    shift = (mask & -mask).bit_length() - 1
    return shift, mask >> shift


def deep_picture(masks):
    """Every pixel's three channels at the screen's full depth: the 8-bit test pattern widened
    by two low bits that run through all four values, so all levels occur."""
    rgb = xroot.pattern(WIDTH, HEIGHT)
    channels = [channel(m) for m in masks]
    pixels = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            i = (y * WIDTH + x) * 3
            pixel = 0
            for c, (shift, top) in enumerate(channels):
                level = rgb[i + c] * (top + 1) // 256 + (x + 2 * y + c) % ((top + 1) // 256)
                pixel |= min(level, top) << shift
            pixels.append(pixel)
    return pixels


def to_8_bits(pixels, masks):
    """Each pixel as (r, g, b), each channel at the nearest 8-bit level."""
    channels = [channel(m) for m in masks]
    return [tuple(((p >> shift & top) * 255 + top // 2) // top for shift, top in channels)
            for p in pixels]


def to_deep(colours, masks):
    """Each (r, g, b) as a pixel of the screen, each channel at the nearest level."""
    channels = [channel(m) for m in masks]
    return [sum(((c * top + 127) // 255) << shift for c, (shift, top) in zip(rgb, channels))
            for rgb in colours]


def run(program, workdir):
    desktop = desktop_e2e.Desktop(workdir, WIDTH, HEIGHT, depth=30)
    game = None
    try:
        _, _, _, masks = xroot.root_pixels(desktop.display)
        if any(channel(m)[1] != 1023 for m in masks):
            raise Failure("Xvfb's 30-bit screen has channels %s, not 10 bits" %
                          [hex(m) for m in masks])
        deep = deep_picture(masks)
        xroot.set_root_pixels(desktop.display, WIDTH, HEIGHT,
                              array.array("I", deep).tobytes(), 30)
        if xroot.root_pixels(desktop.display)[2] != deep:
            raise Failure("the deep picture did not reach the root window")
        expected = to_8_bits(deep, masks)

        game = desktop_e2e.Game(desktop, program)
        intro = desktop.wait_window("緊急事態発生")
        x0, y0, w, h = desktop.geometry(intro)
        time.sleep(0.3)  # the window's picture follows its mapping
        shown_deep = xroot.root_pixels(desktop.display)[2]
        shown = to_8_bits(shown_deep, masks)
        nearest = to_deep(expected, masks)
        wrong, darker, off, example = 0, 0, 0, None
        for i, (s, e) in enumerate(zip(shown, expected)):
            x, y = i % WIDTH, i // WIDTH
            if x0 <= x < x0 + w and y0 <= y < y0 + h:
                continue
            if s != e:
                wrong += 1
                darker += all(a <= b for a, b in zip(s, e))
                example = example or (x, y, s, e)
            off += shown_deep[i] != nearest[i]
        if wrong:
            raise Failure("%d pixels outside the dialog differ from the desktop at 8 bits, %d "
                          "of them darker; at %s the game shows %s for %s" %
                          (wrong, darker, example[:2], example[2], example[3]))
        if off:
            raise Failure("%d pixels outside the dialog are not at the deep levels nearest to "
                          "their 8-bit colours" % off)
        if shown == expected:
            raise Failure("the emergency dialog is not on the screen")

        game.process.terminate()
        status, _, err = game.wait_exit()
        if status != 0:
            raise Failure("exit status %d after SIGTERM" % status)
        desktop_e2e.check_quiet(err)
        if xroot.root_pixels(desktop.display)[2] != deep:
            raise Failure("the root window changed")
    finally:
        if game is not None:
            game.kill()
        desktop.close()


def main(argv):
    if len(argv) != 2:
        print("usage: deep_colour_e2e.py PATH_TO_MOLE", file=sys.stderr)
        return 2
    missing = next((tool for tool in ("Xvfb", "xdotool") if not shutil.which(tool)), None)
    if missing:
        print("skipped: %s is not installed" % missing)
        return SKIP
    name = "a 30-bit screen read and shown at the nearest 8-bit level"
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="mole-e2e-") as workdir:
        try:
            run(os.path.abspath(argv[1]), workdir)
        except Failure as failure:
            print("FAIL  %s: %s" % (name, failure))
            return 1
    print("ok    %s (%.1f s)" % (name, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
