#!/usr/bin/env python3
"""What the desktop program costs a player's machine, beside the lightest desktop toys.

    desktop.py PATH_TO_MOLE [--rounds N] [--seconds S] [--sizes WxH,WxH] [--clicks N]
                            [--starts N] [--display N]

Each program runs alone on an X server of its own (Xvfb, 24-bit, the same desktop picture on
the root window): the game while playing (its two opening dialogs answered), xpenguins and
xsnow as Debian ships them. Over the same steady period the program's CPU time and its X
server's are read from /proc; rounds go program after program, so that the neighbours'
load on a shared machine falls on all of them alike, and the table gives medians. Then:

- a click burst: the game playing, N left clicks sent at once through XTest (each one a
  strike with its sound and two cursor changes), then one right click; the nuke question
  appearing says every click before it was worked through. The same right click alone,
  in the same rounds, is taken off.
- start-up: from starting the program to its window being mapped, and to the intro.

The sound device is SDL's dummy driver, so each strike goes through the whole sound path.
Needs Xvfb, xev (x11-utils), libXtst, xpenguins and xsnow (scripts/install-deps bench-desktop).
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop_e2e  # noqa: E402
import xroot  # noqa: E402

GOAL_CLICK_MS = 0.3
GOAL_START_MS = 150
GOAL_MEMORY_MIB = 64
SOUND_DRIVER = "dummy"
SETTLE_SECONDS = 5.0


def desktop_picture(width, height):
    """A busy picture (photographs do not compress either), cheap to make at any size."""
    rows = []
    for y in range(256):
        row = bytearray(width * 3)
        row[0::3] = bytes((x * 7 + y * 3) & 255 for x in range(width))
        row[1::3] = bytes(((x // 5) ^ (y // 5)) & 255 for x in range(width))
        row[2::3] = bytes((y * 11 + x // 64) & 255 for x in range(width))
        rows.append(bytes(row))
    return b"".join(rows[y & 255] for y in range(height))


class Server(desktop_e2e.Desktop):
    """An Xvfb of its own at the given size, showing `picture` on its root window, with the
    end-to-end tests' ways of finding and answering windows."""

    def __init__(self, width, height, picture, display=None):
        args = ["Xvfb", "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp",
                "-noreset"]
        if display is None:
            read_fd, write_fd = os.pipe()
            self.server = subprocess.Popen(args + ["-displayfd", str(write_fd)],
                                           pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
            os.close(write_fd)
            with os.fdopen(read_fd, "rb") as pipe:
                number = pipe.readline().decode().strip()
            if not number:
                raise SystemExit("Xvfb did not start")
            self.display = ":" + number
        else:
            self.display = ":%d" % display
            self.server = subprocess.Popen([args[0], self.display] + args[1:],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while not os.path.exists("/tmp/.X11-unix/X%d" % display):
                if time.monotonic() > deadline or self.server.poll() is not None:
                    raise SystemExit("Xvfb did not start on " + self.display)
                time.sleep(0.02)
        self.home = tempfile.mkdtemp(prefix="mole-bench-home-")
        self.env = dict(os.environ, DISPLAY=self.display, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        HOME=self.home)
        if SOUND_DRIVER:
            self.env["SDL_AUDIODRIVER"] = SOUND_DRIVER
        self.env.pop("PULSE_SERVER", None)
        xroot.set_root_picture(self.display, width, height, picture)

    def answer(self, name, *keys):
        self.press(self.wait_window(name), *keys)
        self.wait_gone(name)

    def close(self):
        super().close()
        shutil.rmtree(self.home, ignore_errors=True)


class MapWatch:
    """The moments windows are mapped on the screen, as the X server reports them."""

    def __init__(self, server):
        self.maps = []
        self.xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                    env=server.env, stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        time.sleep(0.3)

    def _read(self):
        for line in self.xev.stdout:
            if line.startswith("MapNotify"):
                self.maps.append(time.monotonic())

    def wait(self, count, timeout=30.0):
        deadline = time.monotonic() + timeout
        while len(self.maps) < count:
            if time.monotonic() > deadline:
                raise SystemExit("only %d windows mapped" % len(self.maps))
            time.sleep(0.001)
        return self.maps[count - 1]

    def close(self):
        self.xev.terminate()
        self.xev.wait()


def cpu_seconds(pid):
    """Time on a CPU, summed over the process's threads, to the nanosecond (the scheduler's
    own count: /proc's tick counts are too coarse for a program that uses 1 % of a core)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended just now
    return total / 1e9


def resident_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def start_mole(server, program):
    process = subprocess.Popen([program], env=server.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    server.answer("緊急事態発生", "Return")  # はい
    server.answer("ブリーフィング", "Return")
    return process


def start_plain(command):
    def start(server, _program):
        process = subprocess.Popen(command, env=server.env, cwd=server.home,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        return process
    return start


PROGRAMS = [
    ("mole", start_mole),
    ("xpenguins", start_plain(["xpenguins"])),
    ("xsnow", start_plain(["/usr/games/xsnow", "-nomenu", "-noconfig"])),
]


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def measure_play(args, size, picture, start):
    """(own CPU %, server CPU %, resident MiB) over args.seconds of steady running."""
    server = Server(size[0], size[1], picture, args.display)
    try:
        process = start(server, args.program)
        try:
            # Past the start: the game closes its sound device seconds after the briefing's
            # sound, as it does whenever no sound has come for a while.
            time.sleep(SETTLE_SECONDS)
            own0, srv0, t0 = cpu_seconds(process.pid), cpu_seconds(server.server.pid), \
                time.monotonic()
            time.sleep(args.seconds)
            own1, srv1, t1 = cpu_seconds(process.pid), cpu_seconds(server.server.pid), \
                time.monotonic()
            memory = resident_mib(process.pid)
            if process.poll() is not None:
                raise SystemExit("the program ended while being measured")
        finally:
            stop(process)
    finally:
        server.close()
    span = t1 - t0
    return 100 * (own1 - own0) / span, 100 * (srv1 - srv0) / span, memory


class XTest:
    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.t = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit("cannot open " + display)

    def move(self, x, y):
        self.t.XTestFakeMotionEvent(self.dpy, 0, x, y, 0)
        self.x.XFlush(self.dpy)

    def clicks(self, button, count):
        for _ in range(count):
            self.t.XTestFakeButtonEvent(self.dpy, button, 1, 0)
            self.t.XTestFakeButtonEvent(self.dpy, button, 0, 0)
        self.x.XFlush(self.dpy)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def measure_clicks(args, picture):
    """Wall ms per click of a burst, over args.rounds bursts; the right click alone taken off."""
    width, height = 1920, 1080
    server = Server(width, height, picture, args.display)
    per_click = []
    try:
        game = start_mole(server, args.program)
        watch = MapWatch(server)
        xtest = XTest(server.display)
        try:
            time.sleep(1.0)
            # A corner cell: moles come there rarely, so a burst cannot end the mission.
            xtest.move(2, 2)
            time.sleep(0.2)

            def until_question(count):
                mapped = len(watch.maps)
                started = time.monotonic()
                xtest.clicks(1, count)
                xtest.clicks(3, 1)
                elapsed = watch.wait(mapped + 1, timeout=600) - started
                server.answer("禁断の選択", "Tab", "Return")  # いいえ: play resumes
                time.sleep(0.3)
                return elapsed

            for _ in range(args.rounds):
                alone = until_question(0)
                burst = until_question(args.clicks)
                per_click.append(1000 * (burst - alone) / args.clicks)
            if game.poll() is not None:
                raise SystemExit("the game ended during the click burst")
        finally:
            xtest.close()
            watch.close()
            stop(game)
    finally:
        server.close()
    return per_click


def measure_start(args, picture):
    """(ms to the window, ms from the window to the intro) for args.starts starts."""
    window, intro = [], []
    for _ in range(args.starts):
        server = Server(1920, 1080, picture, args.display)
        try:
            watch = MapWatch(server)
            started = time.monotonic()
            game = subprocess.Popen([args.program], env=server.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            try:
                first = watch.wait(1)
                second = watch.wait(2)
                window.append(1000 * (first - started))
                intro.append(1000 * (second - first))
            finally:
                stop(game)
                watch.close()
        finally:
            server.close()
    return window, intro


def spread(values, digits=1):
    form = "%%.%df" % digits
    return (form + " (" + form + " to " + form + ")") % (statistics.median(values), min(values),
                                                         max(values))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--clicks", type=int, default=5000)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--display", type=int, default=None,
                        help="a fixed display number instead of the first free one")
    parser.add_argument("--only", default="play,clicks,start")
    parser.add_argument("--sound", default="dummy",
                        help="SDL's audio driver for the game; empty for none")
    args = parser.parse_args(argv[1:])
    global SOUND_DRIVER
    SOUND_DRIVER = args.sound
    args.program = os.path.abspath(args.program)
    only = args.only.split(",")
    for tool in ("Xvfb", "xev", "xdotool", "xpenguins", "/usr/games/xsnow"):
        if not shutil.which(tool):
            raise SystemExit("%s is missing: scripts/install-deps bench-desktop" % tool)

    sizes = [tuple(int(v) for v in s.split("x")) for s in args.sizes.split(",")]
    pictures = {size: desktop_picture(*size) for size in sizes}
    started = time.monotonic()
    load = os.getloadavg()[0]
    missed = []

    if "play" in only:
        samples = {(size, name): [] for size in sizes for name, _ in PROGRAMS}
        for round_ in range(args.rounds):
            for size in sizes:
                for name, start in PROGRAMS:
                    samples[(size, name)].append(measure_play(args, size, pictures[size], start))
            print("round %d of %d done" % (round_ + 1, args.rounds), file=sys.stderr)
        print("| program | screen | own CPU, % of a core | X server CPU | total | "
              "total / xpenguins | resident memory |")
        print("|---|---|---|---|---|---|---|")
        for size in sizes:
            reference = statistics.median(o + s for o, s, _ in samples[(size, "xpenguins")])
            for name, _ in PROGRAMS:
                rows = samples[(size, name)]
                own = statistics.median(r[0] for r in rows)
                srv = statistics.median(r[1] for r in rows)
                total = statistics.median(r[0] + r[1] for r in rows)
                memory = statistics.median(r[2] for r in rows)
                ratio = total / reference if reference > 0 else float("inf")
                print("| %s | %dx%d | %.2f | %.2f | %.2f (%.2f to %.2f) | %.2fx | %.0f MiB |" % (
                    name, size[0], size[1], own, srv, total,
                    min(r[0] + r[1] for r in rows), max(r[0] + r[1] for r in rows), ratio,
                    memory))
                if name == "mole":
                    if ratio > 1.0:
                        missed.append("total CPU at %dx%d" % size)
                    if size == (1920, 1080) and memory > GOAL_MEMORY_MIB:
                        missed.append("memory at 1920x1080")
        print()

    rows = []
    if "clicks" in only:
        per_click = measure_clicks(args, pictures.get((1920, 1080)) or desktop_picture(1920, 1080))
        met = statistics.median(per_click) <= GOAL_CLICK_MS
        rows.append(("click burst, wall ms per click (%d clicks)" % args.clicks,
                     spread(per_click, 3), "<= %.1f" % GOAL_CLICK_MS, met))
        if not met:
            missed.append("click burst")

    if "start" in only:
        window, intro = measure_start(args, pictures.get((1920, 1080)) or
                                      desktop_picture(1920, 1080))
        met = statistics.median(window) <= GOAL_START_MS
        rows.append(("start-up, ms from exec to the window mapped", spread(window, 0),
                     "<= %d" % GOAL_START_MS, met))
        rows.append(("start-up, ms from the window to the intro", spread(intro, 0), "about 50",
                     None))
        if not met:
            missed.append("start-up")

    if rows:
        print("| measure at 1920x1080 | median (lowest to highest) | goal | |")
        print("|---|---|---|---|")
        for name, value, goal, met in rows:
            print("| %s | %s | %s | %s |" % (name, value, goal,
                                            "" if met is None else "met" if met else "missed"))

    print()
    print("load average %.1f at the start, %.1f at the end; %.0f s in all" % (
        load, os.getloadavg()[0], time.monotonic() - started))
    print("goals missed: " + (", ".join(missed) if missed else "none"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
