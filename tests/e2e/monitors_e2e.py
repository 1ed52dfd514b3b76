#!/usr/bin/env python3
"""The desktop program on desktops of several monitors, and on a scaled one.

    monitors_e2e.py PATH_TO_MOLE

Each layout is an Xvfb of the desktop's size whose monitors are set with `xrandr
--setmonitor` (Xvfb's own monitor, `screen`, replaced), run bare or under openbox, with a known
picture on the root window. The game must cover exactly the primary monitor (where none is
flagged, the one holding the primary output, else the one at the origin, else the first), show that monitor's part of the picture pixel for pixel, leave the
other monitors alone and put its dialogs in the middle of its monitor. Some layouts play the
mission to its end by clicking a grid over the monitor: the hundredth hit only comes if the
clicks land where the moles are drawn. Exits 77 (skipped) when a tool is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e  # noqa: E402
import xroot  # noqa: E402
from desktop_e2e import Failure, wait_for  # noqa: E402
from xroot import pattern  # noqa: E402

SKIP = 77
CELL = 64


class Layout:
    def __init__(self, name, monitors, wm=None, play=False, env=None, output=None,
                 primary_output=False):
        """monitors: (name, x, y, width, height, flagged primary), in the order RandR lists
        them; `output` (the first by default) takes Xvfb's output, which `primary_output`
        makes the primary output."""
        self.name = name
        self.monitors = monitors
        self.output = output or monitors[0][0]
        self.primary_output = primary_output
        self.wm = wm
        self.play = play
        self.env = env or {}
        self.width = max(m[1] + m[3] for m in monitors)
        self.height = max(m[2] + m[4] for m in monitors)


LAYOUTS = (
    Layout("primary right of and below the origin, no window manager",
           [("left", 0, 0, 1280, 1200, False), ("right", 1280, 400, 1280, 800, True)], play=True),
    Layout("primary right of and below the origin, openbox",
           [("left", 0, 0, 1280, 1200, False), ("right", 1280, 400, 1280, 800, True)],
           wm="openbox", play=True),
    Layout("primary at the origin, a smaller monitor beside it, openbox",
           [("main", 0, 0, 1280, 800, True), ("side", 1280, 0, 1024, 768, False)], wm="openbox"),
    Layout("no primary: the first monitor RandR lists, no window manager",
           [("top", 0, 0, 1024, 768, False), ("bottom", 0, 768, 1280, 800, False)]),
    # Monitors set by hand are never flagged primary by RandR, though their output may be.
    Layout("none flagged: the one holding the primary output, not first and not at the origin",
           [("right", 1280, 0, 1280, 800, False), ("left", 0, 400, 1280, 800, False)],
           output="left", primary_output=True),
    Layout("none flagged, no primary output: the one at the origin, not the first",
           [("right", 1280, 0, 1280, 800, False), ("left", 0, 0, 1280, 800, False)],
           output="right"),
    Layout("one monitor scaled by GDK_SCALE=2, no window manager",
           [("screen", 0, 0, 1280, 800, True)], play=True, env={"GDK_SCALE": "2"}),
)


class Desktop(desktop_e2e.Desktop):
    """An Xvfb (with -noreset, or the monitors set by xrandr would go with the server's reset
    when the last client leaves) of the layout's size, its monitors and window manager."""

    def __init__(self, layout, workdir):
        super().__init__(workdir, layout.width, layout.height)
        self.layout = layout
        for name in ("WAYLAND_DISPLAY", "GDK_BACKEND", "GDK_SCALE"):
            self.env.pop(name, None)
        self.wm = None

    def set_monitors(self):
        if len(self.layout.monitors) == 1 and self.layout.monitors[0][0] == "screen":
            return
        for name, x, y, w, h, primary in self.layout.monitors:
            geometry = "%d/%dx%d/%d+%d+%d" % (w, w * 254 // 960, h, h * 254 // 960, x, y)
            self.run("xrandr", "--setmonitor", ("*" if primary else "") + name, geometry,
                     "screen" if name == self.layout.output else "none")
        if self.layout.primary_output:
            self.run("xrandr", "--output", "screen", "--primary")

    def primary(self):
        """The monitor the game should cover, as the server lists it: (x, y, w, h). The one
        flagged primary, else the one holding the primary output, else the one at the origin,
        else the first."""
        lines = self.run("xrandr", "--listmonitors").splitlines()[1:]
        primary_outputs = [line.split()[0] for line in self.run("xrandr").splitlines()
                           if " connected primary " in line]
        monitors = []
        for line in lines:
            fields = line.split()
            flags, geometry, outputs = fields[1], fields[2], fields[3:]
            size, _, offset = geometry.partition("+")
            w, h = (int(part.split("/")[0]) for part in size.split("x"))
            x, y = (int(v) for v in offset.split("+"))
            holds = any(o in primary_outputs for o in outputs)
            monitors.append(("*" in flags, holds, (x, y) == (0, 0), (x, y, w, h)))
        if len(monitors) != len(self.layout.monitors):
            raise Failure("xrandr lists %d monitors: %s" % (len(monitors), lines))
        for rule in range(3):
            for m in monitors:
                if m[rule]:
                    return m[3]
        return monitors[0][3]

    def start_wm(self):
        if self.layout.wm:
            self.wm = subprocess.Popen([self.layout.wm], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK" in self.run("xprop", "-root", check=False),
                     "the window manager did not start")

    def close(self):
        if self.wm is not None and self.wm.poll() is None:
            self.wm.terminate()
            self.wm.wait(timeout=10)
        super().close()

    def game_window(self):
        out = self.run("xdotool", "search", "--onlyvisible", "--classname", "^mole$", check=False)
        for window in out.split():
            if not self.run("xdotool", "getwindowname", window, check=False).strip():
                return window
        return None

    def geometry(self, window):
        """Where the window's own area is on the screen, whatever frame a manager gave it."""
        out = self.run("xwininfo", "-id", window)
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def press(self, window, *keys):
        # A window manager gives the focus only to the active window.
        self.run("xdotool", "windowactivate", "--sync", window, check=False)
        super().press(window, *keys)


def skipped(tools):
    """Says which tool is missing, if one is (the test is then skipped)."""
    missing = next((tool for tool in tools if not shutil.which(tool)), None)
    if missing:
        print("skipped: %s is not installed" % missing)
    return missing is not None


def run_case(name, case):
    """Runs case(workdir) in a scratch folder of its own and says how it went. True if it
    passed."""
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="mole-e2e-") as workdir:
        try:
            case(workdir)
        except Failure as failure:
            print("FAIL  %s: %s" % (name, failure))
            return False
    print("ok    %s (%.1f s)" % (name, time.monotonic() - started))
    return True


def inside(box, x, y):
    return box[0] <= x < box[0] + box[2] and box[1] <= y < box[1] + box[3]


def differing(desktop, a, b, outside=()):
    """(count, bounding box) of the pixels where a and b, screenshots of `desktop` (anything
    with a width and a height), differ, leaving out the boxes."""
    width = desktop.width
    count, left, top, right, bottom = 0, width, desktop.height, -1, -1
    for y in range(desktop.height):
        start = y * width * 3
        if a[start:start + width * 3] == b[start:start + width * 3]:
            continue
        for cx in range(0, width, CELL):
            s, e = start + cx * 3, start + min(cx + CELL, width) * 3
            if a[s:e] == b[s:e]:
                continue
            for x in range(cx, min(cx + CELL, width)):
                p = start + x * 3
                if a[p:p + 3] != b[p:p + 3] and not any(inside(o, x, y) for o in outside):
                    count += 1
                    left, top = min(left, x), min(top, y)
                    right, bottom = max(right, x), max(bottom, y)
    return count, (left, top, right - left + 1, bottom - top + 1)


def largest_blot(desktop, a, b):
    """Width and height of the largest connected patch of differing pixels: holes and moles
    are drawn in 64 x 64 cells, so no patch may be larger (a game drawing in window pixels on
    a scaled screen would make them twice that)."""
    width, height = desktop.width, desktop.height
    changed = bytearray(width * height)
    for y in range(height):
        start = y * width * 3
        if a[start:start + width * 3] == b[start:start + width * 3]:
            continue
        for x in range(width):
            p = start + x * 3
            if a[p:p + 3] != b[p:p + 3]:
                changed[y * width + x] = 1
    best = (0, 0)
    for origin in range(width * height):
        if not changed[origin]:
            continue
        changed[origin] = 0
        stack, xs, ys = [origin], [], []
        while stack:
            i = stack.pop()
            x, y = i % width, i // width
            xs.append(x)
            ys.append(y)
            for j in ((i - 1) if x > 0 else -1, (i + 1) if x + 1 < width else -1,
                      i - width, i + width):
                if 0 <= j < width * height and changed[j]:
                    changed[j] = 0
                    stack.append(j)
        best = max(best, (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1))
    return best


def check_dialog_centred(desktop, dialog, monitor):
    x, y, w, h = desktop.geometry(dialog)
    dx = (x + w // 2) - (monitor[0] + monitor[2] // 2)
    dy = (y + h // 2) - (monitor[1] + monitor[3] // 2)
    # A window manager's frame may push the box down by its title bar.
    if abs(dx) > 16 or abs(dy) > 32:
        raise Failure("the dialog at %s is not in the middle of the monitor %s" %
                      ((x, y, w, h), monitor))
    return (x - 24, y - 40, w + 48, h + 64)


CLOSING = "^(もぐらのリーダー|お疲れさまです。|結果報告|任務完了！)$"


def play_to_the_end(desktop, game, monitor):
    """Clicks a grid over the monitor, a row at a time, until the mission ends. The grid is
    finer than a mole's hit box (61 x 63 pixels), so every mole above ground is struck."""
    x0, y0, w, h = monitor
    rows = [y0 + 30 + r * 56 for r in range((h - 30) // 56 + 1)]
    columns = [x0 + 20 + c * 56 for c in range((w - 20) // 56 + 1)]
    deadline = time.monotonic() + 120
    while not desktop.find_window(CLOSING):
        if time.monotonic() > deadline:
            raise Failure("no hundredth hit after two minutes of clicking")
        if game.poll() is not None:
            raise Failure("the game ended during play")
        for y in rows:
            command = ["xdotool"]
            for x in columns:
                command += ["mousemove", str(x), str(y), "mousedown", "1", "mouseup", "1"]
            desktop.run(*command)
        time.sleep(0.1)
    # A last click may have answered a box already; answer whatever comes with its default.
    while game.poll() is None:
        box = desktop.find_window(CLOSING)
        if box:
            desktop.press(box, "Return")
        if time.monotonic() > deadline + 30:
            raise Failure("the closing dialogues did not end the game")
        time.sleep(0.1)


def run_layout(layout, program, workdir):
    desktop = Desktop(layout, workdir)
    game = None
    try:
        desktop.set_monitors()
        monitor = desktop.primary()
        known = pattern(desktop.width, desktop.height)
        xroot.set_root_picture(desktop.display, desktop.width, desktop.height, known)
        desktop.start_wm()
        before = desktop.screenshot()

        env = dict(desktop.env, **layout.env)
        game = subprocess.Popen([program], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        intro = desktop.wait_window("緊急事態発生")
        window = wait_for(desktop.game_window, "no game window")
        if desktop.geometry(window) != monitor:
            raise Failure("the game window is at %s, the primary monitor at %s" %
                          (desktop.geometry(window), monitor))
        box = check_dialog_centred(desktop, intro, monitor)
        count, where = differing(desktop, desktop.screenshot(), before, outside=(box,))
        if count:
            raise Failure("%d pixels in %s differ from the desktop before the game" %
                          (count, where))

        if layout.play:
            desktop.press(intro, "Return")  # はい
            briefing = desktop.wait_window("ブリーフィング")
            desktop.press(briefing, "Return")
            wait_for(lambda: not desktop.find_window("ブリーフィング"), "the briefing stays")
            shot = wait_for(lambda: (lambda s: s if differing(desktop, s, before)[0] > 500
                                     else None)(desktop.screenshot()), "no holes or moles appear")
            count, where = differing(desktop, shot, before, outside=(monitor,))
            if count:
                raise Failure("%d pixels off the game's monitor changed, in %s" % (count, where))
            blot = largest_blot(desktop, shot, before)
            if blot[0] > CELL or blot[1] > CELL:
                raise Failure("a hole or mole of %d x %d pixels: cells are not 64 pixels" % blot)
            play_to_the_end(desktop, game, monitor)
        else:
            game.terminate()
        _, err = game.communicate(timeout=15)
        if game.returncode != 0:
            raise Failure("exit status %d" % game.returncode)
        if err.strip():
            raise Failure("the game printed: %s" % err.strip())
        count, where = differing(desktop, desktop.screenshot(), before)
        if count:
            raise Failure("%d pixels in %s differ after the game" % (count, where))
    finally:
        if game is not None and game.poll() is None:
            game.kill()
            game.communicate()
        desktop.close()


def main(argv):
    if len(argv) != 2:
        print("usage: monitors_e2e.py PATH_TO_MOLE", file=sys.stderr)
        return 2
    program = os.path.abspath(argv[1])
    if skipped(("Xvfb", "xdotool", "import", "xrandr", "xwininfo", "xprop", "openbox")):
        return SKIP
    failures = 0
    for layout in LAYOUTS:
        failures += not run_case(layout.name, lambda workdir: run_layout(layout, program, workdir))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
