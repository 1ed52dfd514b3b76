#!/usr/bin/env python3
"""The desktop program on Wayland outputs of fractional and mixed scales.

    scales_e2e.py PATH_TO_MOLE PATH_TO_FAKE_PORTAL

Runs sway (its X11 backend, in windows on an Xvfb of its own, so that xdotool's clicks and
keys reach the game through a real seat) with outputs scaled by 1.25, 1.5, 1.75 and 2, and
two outputs of different scales, and a fake Screenshot portal on a private bus that answers
with a picture of the whole desktop composed as compositors compose it: the whole layout at
the largest output scale. grim's picture of the game's output must be the portal's picture
of that monitor pixel for pixel, at fractional scales too (sway offers wp_viewporter). At 1.5
a mission is played to its end (clicks must strike where the moles are drawn, and the picture
is back where the first boxes were), and the emergency call is declined: where its box was
and the goodbye box is not, the picture must be back pixel for pixel. Exits 77 (skipped)
when sway, grim, Xvfb, xdotool, xwininfo, dbus-daemon or ImageMagick is missing. sway will
not run as root: run as root, the test starts it as the user nobody.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_e2e import Failure, end_all, wait_for  # noqa: E402
from monitors_e2e import run_case, skipped  # noqa: E402
from portal_e2e import bus_config  # noqa: E402
from xroot import pattern  # noqa: E402

SKIP = 77
TILE = 48
# X displays of this test's own, apart from those of the other desktop tests.
DISPLAYS = range(int(os.environ.get("MOLE_SCALES_DISPLAY", "30")),
                 int(os.environ.get("MOLE_SCALES_DISPLAY", "30")) + 10)


class Output:
    def __init__(self, width, height, scale, x=0, y=0):
        """A monitor of width x height device pixels at `scale`, its corner at (x, y) in the
        layout's logical pixels."""
        self.width, self.height, self.scale, self.x, self.y = width, height, scale, x, y

    @property
    def logical(self):
        return (self.x, self.y, round(self.width / self.scale), round(self.height / self.scale))


class Sway:
    """sway on its X11 backend, one X window per output, on an Xvfb of its own, with a
    session bus of its own; all in a private runtime folder."""

    def __init__(self, workdir, outputs):
        self.workdir = workdir
        self.outputs = outputs
        # sway, not running as root, reads its configuration from here.
        os.chmod(workdir, 0o755)
        self.runtime = os.path.join(workdir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.processes = []
        try:
            self.start_all()
        except BaseException:
            self.close()
            raise

    def start_all(self):
        workdir, outputs = self.workdir, self.outputs
        width = sum(o.width for o in outputs) + 16
        height = max(o.height for o in outputs) + 16
        self.display = next((":%d" % n for n in DISPLAYS
                             if not os.path.exists("/tmp/.X11-unix/X%d" % n) and
                             not os.path.exists("/tmp/.X%d-lock" % n)), None)
        if self.display is None:
            raise Failure("no free X display among %s" % list(DISPLAYS))
        self.start(["Xvfb", self.display, "-screen", "0", "%dx%dx24" % (width, height),
                    "-nolisten", "tcp", "-noreset"])
        wait_for(lambda: os.path.exists("/tmp/.X11-unix/X" + self.display[1:]),
                 "Xvfb did not start")
        config = os.path.join(workdir, "bus.conf")
        with open(config, "w") as f:
            f.write(bus_config(os.path.join(self.runtime, "bus")))
        self.bus = self.start(["dbus-daemon", "--config-file=" + config, "--nofork",
                               "--print-address"], stdout=subprocess.PIPE, text=True)
        address = self.bus.stdout.readline().strip()
        if not address:
            raise Failure("dbus-daemon did not start")
        sway_config = os.path.join(workdir, "sway.conf")
        with open(sway_config, "w") as f:
            f.write("xwayland disable\ndefault_border none\n")
            for i, o in enumerate(outputs):
                f.write("output X11-%d mode %dx%d scale %s position %d %d bg #204060 solid_color\n"
                        % (i + 1, o.width, o.height, o.scale, o.x, o.y))
        base = {"PATH": os.environ["PATH"], "HOME": workdir, "LANG": "C.UTF-8",
                "LC_ALL": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime}
        command = ["sway", "-c", sway_config]
        if os.getuid() == 0:
            # sway refuses to run as root; the folder is then the other user's.
            os.chown(self.runtime, 65534, 65534)
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
        self.compositor = self.start(command, env=dict(
            base, DISPLAY=self.display, WLR_BACKENDS="x11", WLR_RENDERER="pixman",
            WLR_X11_OUTPUTS=str(len(outputs))))
        socket = os.path.join(self.runtime, "wayland-1")
        wait_for(lambda: os.path.exists(socket), "sway did not start")
        self.env = dict(base, WAYLAND_DISPLAY="wayland-1", DBUS_SESSION_BUS_ADDRESS=address,
                        NO_AT_BRIDGE="1")
        if "ASAN_OPTIONS" in os.environ:
            self.env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
        self.xenv = dict(os.environ, DISPLAY=self.display)
        self.windows = wait_for(self.output_windows, "no sway windows")

    def output_windows(self):
        """The X windows of the outputs (the root's children), in the order they were made."""
        lines = self.x("xwininfo", "-root", "-children").splitlines()
        ids = [line.split()[0] for line in lines if line.strip().startswith("0x")]
        if len(ids) != len(self.outputs):
            return None
        return [str(int(i, 16)) for i in sorted(ids, key=lambda i: int(i, 16))]

    def start(self, command, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(command, **options)
        self.processes.append(process)
        return process

    def x(self, *args):
        return subprocess.run(list(args), env=self.xenv, capture_output=True, text=True,
                              timeout=30).stdout

    def close(self):
        end_all(self.processes)

    def screenshot(self, index):
        """Output `index` as bytes R, G, B per device pixel."""
        o = self.outputs[index]
        data = subprocess.run(["grim", "-t", "ppm", "-o", "X11-%d" % (index + 1), "-"],
                              env=self.env, capture_output=True, timeout=30).stdout
        header = b"P6\n%d %d\n255\n" % (o.width, o.height)
        if not data.startswith(header):
            raise Failure("unexpected screenshot of X11-%d: %r" % (index + 1, data[:20]))
        return data[len(header):]


def enlarged(rgb, width, height, factor):
    """Each pixel a factor x factor block: a monitor's part in a picture taken at a larger
    scale than its own."""
    out = bytearray()
    for y in range(height):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        line = b"".join(row[i:i + 3] * factor for i in range(0, len(row), 3))
        out += line * factor
    return bytes(out)


def compose(outputs, parts):
    """The whole desktop at the largest output scale, each monitor's part at its place."""
    scale = max(o.scale for o in outputs)
    right = max(o.logical[0] + o.logical[2] for o in outputs)
    bottom = max(o.logical[1] + o.logical[3] for o in outputs)
    width, height = round(right * scale), round(bottom * scale)
    picture = bytearray(width * height * 3)
    for o, part in zip(outputs, parts):
        factor = scale / o.scale
        left, top = round(o.logical[0] * scale), round(o.logical[1] * scale)
        if factor != int(factor):
            # Not the game's monitor (that one is checked at whole-number ratios only): grey.
            w, h = round(o.logical[2] * scale), round(o.logical[3] * scale)
            data = b"\x60" * (w * h * 3)
        else:
            w, h = o.width * int(factor), o.height * int(factor)
            data = enlarged(part, o.width, o.height, int(factor)) if factor > 1 else part
        for y in range(h):
            start = ((top + y) * width + left) * 3
            picture[start:start + w * 3] = data[y * w * 3:(y + 1) * w * 3]
    return width, height, bytes(picture)


def write_png(path, width, height, rgb):
    ppm = path + ".ppm"
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)
    subprocess.run(["convert", ppm, path], check=True, timeout=60)
    os.unlink(ppm)


def tile_mismatches(shot, expected, width, height, box=None):
    """Tiles of TILE pixels in which a few sampled pixels differ from the picture: where a
    dialog or a mole is."""
    bad = []
    left, top, w, h = box or (0, 0, width, height)
    for ty in range(top // TILE, (top + h) // TILE):
        for tx in range(left // TILE, (left + w) // TILE):
            for dy in range(TILE // 3, TILE - TILE // 3, 4):
                for dx in range(TILE // 3, TILE - TILE // 3, 4):
                    x, y = tx * TILE + dx, ty * TILE + dy
                    if x >= width or y >= height:
                        continue
                    p = (y * width + x) * 3
                    if any(abs(shot[p + i] - expected[p + i]) > 6 for i in range(3)):
                        bad.append((x, y, tuple(shot[p:p + 3]), tuple(expected[p:p + 3])))
                        break
                else:
                    continue
                break
    return bad


def differing_count(a, b):
    if a == b:
        return 0
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


class Game:
    def __init__(self, program, portal_program, session, picture):
        handed = os.path.join(session.workdir, "handed")
        os.mkdir(handed)
        self.handed = handed
        self.portal = session.start([portal_program, "answer", picture, handed], env=session.env,
                                    stdout=subprocess.PIPE, text=True)
        if self.portal.stdout.readline().strip() != "ready":
            raise Failure("the fake portal did not start")
        self.process = subprocess.Popen([program], env=session.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)

    def finish(self):
        if self.process.poll() is None:
            self.process.terminate()
        _, err = self.process.communicate(timeout=15)
        lines = [line for line in err.splitlines() if line.strip()]
        if self.process.returncode != 0 or lines:
            raise Failure("exit status %d: %s" % (self.process.returncode, lines))
        if os.listdir(self.handed):
            raise Failure("the game left the portal's file")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


def shows(session, index, expected):
    """Waits until output `index` shows `expected` (but for the dialog in its middle), then
    returns its screenshot."""
    o = session.outputs[index]
    # The dialog stands in the middle: a frame of an eighth of the screen on each side is
    # the picture from the start, and would show any shift, shrink, band or magnification.
    w8, h8 = o.width // 8, o.height // 8
    frame = [(0, 0, o.width, h8), (0, o.height - h8, o.width, h8),
             (0, h8, w8, o.height - 2 * h8), (o.width - w8, h8, w8, o.height - 2 * h8)]
    last = []

    def matches():
        shot = session.screenshot(index)
        bad = 0
        for left, top, w, h in frame:
            for y in range(top, top + h):
                s = (y * o.width + left) * 3
                bad += shot[s:s + w * 3] != expected[s:s + w * 3]
        last[:] = ["%d rows of the frame differ" % bad] if bad else []
        return None if last else shot

    try:
        return wait_for(matches, "the game's picture on X11-%d" % (index + 1), 15)
    except Failure:
        raise Failure("X11-%d does not show the portal's picture: %s" % (index + 1, last[:5]))


def picture_case(program, portal_program, workdir, outputs, game_index, then=None):
    session = game = None
    try:
        session = Sway(workdir, outputs)
        parts = [pattern(o.width, o.height) for o in outputs]
        width, height, whole = compose(outputs, parts)
        picture = os.path.join(workdir, "desktop.png")
        write_png(picture, width, height, whole)
        game = Game(program, portal_program, session, picture)
        expected = parts[game_index]
        shows(session, game_index, expected)
        if then is not None:
            then(session, game, game_index, expected)
        game.finish()
    finally:
        if game is not None:
            game.kill()
        if session is not None:
            session.close()


def differing_box(shot, expected, width, height):
    """(left, top, right, bottom) of the pixels that differ, or None."""
    rows = [y for y in range(height)
            if shot[y * width * 3:(y + 1) * width * 3] != expected[y * width * 3:(y + 1) * width * 3]]
    if not rows:
        return None
    columns = [x for x in range(width) for y in (rows[0], rows[len(rows) // 2], rows[-1])
               if shot[(y * width + x) * 3:(y * width + x) * 3 + 3] !=
               expected[(y * width + x) * 3:(y * width + x) * 3 + 3]]
    return (min(columns), rows[0], max(columns) + 1, rows[-1] + 1)


def decline(session, game, index, expected):
    """いいえ to the emergency call (Escape: the box closed), then the goodbye box, smaller: where
    the first box was and the second is not, the picture must be back, pixel for pixel."""
    o = session.outputs[index]
    window = session.windows[index]
    session.x("xdotool", "windowfocus", "--sync", window)
    first = wait_for(lambda: differing_box(session.screenshot(index), expected, o.width,
                                           o.height), "the emergency call")
    time.sleep(0.5)
    session.x("xdotool", "key", "--window", window, "Escape")
    second = []

    def goodbye():
        box = differing_box(session.screenshot(index), expected, o.width, o.height)
        if box and box != first:
            second[:] = [box]
            return True
        return False

    wait_for(goodbye, "the goodbye box")
    time.sleep(0.3)
    shot = session.screenshot(index)
    bad = 0
    left, top, right, bottom = second[0]
    for y in range(first[1], first[3]):
        for x in range(first[0], first[2]):
            if left <= x < right and top <= y < bottom:
                continue
            p = (y * o.width + x) * 3
            bad += shot[p:p + 3] != expected[p:p + 3]
    if bad:
        raise Failure("%d pixels where the closed box %s was do not show the picture (the open "
                      "one is at %s)" % (bad, first, second[0]))
    session.x("xdotool", "key", "--window", window, "Return")
    wait_for(lambda: game.process.poll() is not None, "the game's end after the goodbye", 10)


def play_mission(session, game, index, expected):
    """はい and OK to the first two dialogs; the part of the screen the dialog covered must
    then show the picture; then clicks over the whole output until the mission ends."""
    o = session.outputs[index]
    window = session.windows[index]
    session.x("xdotool", "windowfocus", "--sync", window)
    # Where the dialog is: the tiles that differ from the picture.
    covered = wait_for(lambda: tile_mismatches(session.screenshot(index), expected, o.width,
                                               o.height), "a dialog on the game's output")
    xs = [m[0] for m in covered]
    ys = [m[1] for m in covered]
    box = (min(xs) - TILE, min(ys) - TILE, max(xs) - min(xs) + 2 * TILE,
           max(ys) - min(ys) + 2 * TILE)
    for _ in range(2):
        time.sleep(0.8)
        session.x("xdotool", "key", "--window", window, "Return")
    # Moles come out within a tick of the dialog closing, and each takes a tile or two:
    # some 8 % of the tiles on average. Anything but the picture there (a shrunk desktop, a
    # black band, what the dialog showed) leaves few tiles right.
    time.sleep(0.3)
    after = session.screenshot(index)
    left = tile_mismatches(after, expected, o.width, o.height, box)
    count = (box[2] // TILE) * (box[3] // TILE)
    if len(left) > count // 5:
        raise Failure("where the dialog was, %d tiles of %d do not show the picture: %s" %
                      (len(left), count, left[:5]))
    deadline = time.monotonic() + 180
    sweeps = 0
    step = 56
    while game.process.poll() is None:
        if time.monotonic() > deadline:
            raise Failure("the mission did not end after %d sweeps in three minutes" % sweeps)
        sweeps += 1
        for y in range(30, o.height, step):
            command = ["xdotool"]
            for x in range(20, o.width, step):
                # The output's window is at the X screen's corner: its pixels are the output's.
                command += ["mousemove", str(x), str(y), "mousedown", "1", "mouseup", "1"]
            session.x(*command)
            # The compositor drops a client that falls too far behind with its events.
            time.sleep(0.05)
        session.x("xdotool", "key", "--window", window, "Return")
        time.sleep(0.1)


CASES = (
    ("one output at 1.5, a mission played to its end, a closed dialog",
     [Output(1440, 810, 1.5)], 0, play_mission),
    ("one output at 1.5, the call declined: the picture where the closed box was",
     [Output(1440, 810, 1.5)], 0, decline),
    ("one output at 1.25", [Output(1440, 810, 1.25)], 0, None),
    ("one output at 1.75", [Output(2240, 1260, 1.75)], 0, None),
    ("one output at 2", [Output(1920, 1080, 2)], 0, None),
    ("the game's output at 1 beside one at 2",
     [Output(1024, 640, 1), Output(1280, 800, 2, 1024, 0)], 0, None),
    ("the game's output at 2 beside one at 1",
     [Output(1280, 800, 2), Output(1024, 640, 1, 640, 0)], 0, None),
    # As grim composes it too: 1984 x 640 logical at 1.5, 2976 x 960.
    ("the game's output at 1.5 beside one at 1",
     [Output(1440, 810, 1.5), Output(1024, 640, 1, 960, 0)], 0, None),
)


def main(argv):
    if len(argv) != 3:
        print("usage: scales_e2e.py PATH_TO_MOLE PATH_TO_FAKE_PORTAL", file=sys.stderr)
        return 2
    program, portal_program = (os.path.abspath(a) for a in argv[1:])
    if skipped(("sway", "grim", "Xvfb", "xdotool", "xwininfo", "dbus-daemon", "convert")):
        return SKIP
    only = os.environ.get("MOLE_SCALES_CASE")
    failures = 0
    for name, outputs, game_index, then in CASES:
        if only and only not in name:
            continue
        failures += not run_case(name, lambda workdir: picture_case(
            program, portal_program, workdir, outputs, game_index, then))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
