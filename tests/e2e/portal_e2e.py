#!/usr/bin/env python3
"""The desktop program on Wayland, where the screen comes from the desktop's Screenshot portal.

    portal_e2e.py PATH_TO_MOLE PATH_TO_FAKE_PORTAL

Runs a headless Weston (a real Wayland compositor, so the game takes its Wayland road) and a
private session bus on which the fake portal answers with a picture it writes, declines,
fails, never answers, answers after the game has given up (30 s), hands over a file that is
no picture, lets another peer answer first with a file of the user's, or is not there at all.
When it answers in time with a picture, the game must show exactly that picture; otherwise
it must show its built-in desktop and say why in one line. Every file the portal wrote goes,
also one that comes late, and nothing else; a request never answered is withdrawn. Each
runs under strace, held to the rules of the desktop privacy test (privacy.py). Runs
with an output scale of 2 check that the picture stays 1:1 in device pixels, and, with Weston
in a window on Xvfb for a real seat, that clicks strike where the moles are drawn: a mission
played to its end. Exits 77 (skipped) when Weston, Xvfb, xdotool, dbus-daemon or ImageMagick
is missing.
"""

import glob
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e  # noqa: E402
import privacy  # noqa: E402
from desktop_e2e import Failure, wait_for  # noqa: E402
from monitors_e2e import differing, run_case, skipped  # noqa: E402
from xroot import pattern  # noqa: E402

SKIP = 77
WIDTH, HEIGHT = 1280, 800
FALLBACK = "; showing a default desktop."

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>%(kind)s</type>
  <listen>unix:path=%(socket)s</listen>
  <auth>EXTERNAL</auth>
  %(services)s
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def unmount_left_behind(folder):
    """Lazily unmounts whatever a desktop session left mounted under `folder` (the document
    portal's file system in its runtime folder), so that the folder can be removed."""
    with open("/proc/mounts") as f:
        mounts = [line.split()[1] for line in f if folder + "/" in line]
    for mount in mounts:
        subprocess.run(["umount", "-l", mount] if os.getuid() == 0 else
                       ["fusermount3", "-u", "-z", mount], capture_output=True, timeout=30)


def bus_config(socket, kind="session", services=""):
    """A private bus's configuration: anyone may own or call anything on it; `services`
    names where it finds services to start (none by default)."""
    return BUS_CONFIG % {"kind": kind, "socket": socket, "services": services}


class Session:
    """A Wayland compositor and a session bus of their own, in a private runtime folder."""

    def __init__(self, workdir, scale, desktop=None):
        """With `desktop`, an X server, Weston runs in a window on it and takes its input
        from there; without, it runs headless, with no input at all."""
        self.workdir = workdir
        self.width, self.height = WIDTH, HEIGHT
        self.runtime = os.path.join(workdir, "runtime")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(workdir, "bus.conf")
        with open(config, "w") as f:
            f.write(bus_config(os.path.join(self.runtime, "bus")))
        # The bus has no service folders: nothing on this machine can be started on it.
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                                     "--print-address"], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()
        if not self.address:
            raise Failure("dbus-daemon did not start")
        self.env = {"PATH": os.environ["PATH"], "HOME": os.environ.get("HOME", workdir),
                    "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime,
                    "DBUS_SESSION_BUS_ADDRESS": self.address, "WAYLAND_DISPLAY": "wayland-mole",
                    # This bus has no accessibility service; a desktop's bus has.
                    "NO_AT_BRIDGE": "1"}
        if "ASAN_OPTIONS" in os.environ:
            self.env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
        # No panel: its launcher would start a terminal where a click lands on it.
        weston_config = os.path.join(workdir, "weston.ini")
        with open(weston_config, "w") as f:
            f.write("[shell]\npanel-position=none\nlocking=false\n")
        # --debug lets weston-screenshooter read the output.
        backend = "x11" if desktop else "headless"
        self.compositor = subprocess.Popen(
            ["weston", "--backend=%s-backend.so" % backend, "--use-pixman",
             "--config=" + weston_config, "--debug", "--idle-time=0", "--socket=wayland-mole",
             "--width=%d" % (WIDTH // scale), "--height=%d" % (HEIGHT // scale),
             "--scale=%d" % scale],
            env=dict(self.env, DISPLAY=desktop.display) if desktop else self.env, cwd=workdir,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(self.runtime, "wayland-mole")
        wait_for(lambda: os.path.exists(socket), "Weston did not start")
        self.shots = os.path.join(workdir, "shots")
        os.mkdir(self.shots)

    def close(self):
        for process in (self.compositor, self.bus):
            if process.poll() is None:
                process.terminate()
                process.wait(timeout=10)

    def screenshot(self):
        """The output as bytes R, G, B per device pixel."""
        subprocess.run(["weston-screenshooter"], env=self.env, cwd=self.shots, check=True,
                       timeout=30, capture_output=True)
        (path,) = glob.glob(os.path.join(self.shots, "*.png"))
        return take_rgb(path)


def take_rgb(path, width=WIDTH, height=HEIGHT):
    """A screenshot's file as bytes R, G, B per pixel, the file removed."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                          capture_output=True, timeout=30).stdout
    os.unlink(path)
    header = b"P6\n%d %d\n255\n" % (width, height)
    if not data.startswith(header):
        raise Failure("unexpected screenshot: %r" % data[:20])
    return data[len(header):]


def write_png(path, rgb):
    ppm = path + ".ppm"
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + rgb)
    subprocess.run(["convert", ppm, path], check=True, timeout=30)
    os.unlink(ppm)


def quiet(err):
    # The headless compositor has no seat (no keyboard, no pointer); GTK says so.
    return [line for line in err.splitlines()
            if line.strip() and "gdk_seat_get_keyboard" not in line]


def start_traced(program, session, workdir):
    """The game under strace following every process it starts, with a home folder never
    used before."""
    home = os.path.join(workdir, "home")
    os.mkdir(home)
    trace = os.path.join(workdir, "trace")
    game = subprocess.Popen(
        ["strace", "-f", "-qq", "-y", "-s", "256", "-e", "trace=" + privacy.TRACED, "-o",
         trace, program],
        env=dict(session.env, HOME=home), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        text=True)
    return game, home, trace


def terminate_traced(game, trace):
    """SIGTERM to the game itself: strace would leave it running if it got the signal."""
    with open(trace) as f:
        first = privacy.CALL.match(f.readline().strip())
    if first is None:
        raise Failure("nothing traced")
    os.kill(int(first.group(1)), signal.SIGTERM)


def check_left_nothing(session, home, trace, handed, removals):
    """The rules of the desktop privacy test, on Wayland: nothing made, changed or left
    running, no connection but to the compositor and the bus, except for removing the
    portal's file (`removals` times)."""
    dconf = os.path.join(session.runtime, "dconf")
    with open(trace) as f:
        bad, ids, _ = privacy.check_trace(f.readlines(), {
            os.path.join(session.runtime, "wayland-mole"): "Wayland compositor",
            os.path.join(session.runtime, "bus"): "session bus"})
    # GTK reads the desktop's settings through dconf on Wayland, which keeps a flag for the
    # session in the runtime folder; a desktop session has it long before the game starts.
    bad = [line for line in bad
           if dconf + "/" not in line and not line.endswith('"%s", 0700) = 0' % dconf)]
    removed = [line for line in bad if "unlink" in line and handed + "/" in line]
    if len(removed) != removals or len(bad) != removals:
        raise Failure("the game should only have removed the portal's file: %s" % bad)
    if privacy.alive(ids) or os.listdir(home):
        raise Failure("left behind: processes %s, in the home folder %s" %
                      (privacy.alive(ids), os.listdir(home)))


# What each kind of portal is started with, what the game must say (None: it shows the
# portal's picture), and how many files of the portal's it must remove.
LATE_MS = 31000  # after the game has given up waiting
FLAVOURS = {
    "answer": (["answer", "{picture}", "{handed}"], None, 1),
    "declined": (["refuse", "1"], "you declined the desktop's screenshot", 0),
    "refused": (["refuse", "2"], "the desktop refused the screenshot or failed to take it", 0),
    "silent": (["silent"], "the desktop's screenshot portal did not answer within 30 s", 0),
    "late": (["answer", "{picture}", "{handed}", str(LATE_MS)],
             "the desktop's screenshot portal did not answer within 30 s", 1),
    "unreadable": (["answer", "{garbage}", "{handed}"], "the desktop's screenshot cannot be read",
                   1),
    # Another peer answers first, naming a file of the user's; the portal answers later.
    "forged": (["answer", "{picture}", "{handed}", "3000"], None, 1),
    "missing": (None, "the desktop has no screenshot portal", 0),
}


def run_flavour(flavour, scale, program, portal_program, workdir):
    session = Session(workdir, scale)
    portal = game = None
    arguments, reason, removals = FLAVOURS[flavour]
    try:
        known = pattern(WIDTH, HEIGHT)
        picture = os.path.join(workdir, "desktop.png")
        write_png(picture, known)
        garbage = os.path.join(workdir, "garbage.png")
        with open(garbage, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + b"not a picture" * 100)
        victim = os.path.join(workdir, "victim.png")
        with open(victim, "wb") as f:
            f.write(b"the user's own file")
        handed = os.path.join(workdir, "handed")
        os.mkdir(handed)
        if arguments is not None:
            command = [portal_program] + [a.format(picture=picture, handed=handed, garbage=garbage)
                                          for a in arguments]
            portal = subprocess.Popen(command, env=session.env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True)
            if portal.stdout.readline().strip() != "ready":
                raise Failure("the fake portal did not start")
        # The compositor's own desktop, once it has finished drawing it.
        shots = [session.screenshot()]
        while len(shots) < 2 or shots[-1] != shots[-2]:
            if len(shots) > 20:
                raise Failure("Weston's desktop does not settle")
            time.sleep(0.1)
            shots.append(session.screenshot())
        before = shots[-1]

        started = time.monotonic()
        game, home, trace = start_traced(program, session, workdir)
        calls = []
        if flavour == "forged":
            calls.append(portal.stdout.readline())
            _, sender, handle = calls[0].split()[:3]
            subprocess.run([portal_program, "forge", sender, handle, "file://" + victim],
                           env=session.env, check=True, timeout=10)
        # The game's window is up once the compositor's own desktop is gone from the screen.
        wait_for(lambda: differing(session, session.screenshot(), before)[0] > WIDTH * HEIGHT // 2,
                 "no game window", 40)
        waited = time.monotonic() - started
        if flavour == "late":
            # The answer comes while the game plays; its file goes at once.
            wait_for(lambda: time.monotonic() - started > LATE_MS / 1000 and
                     not os.listdir(handed), "the late answer's file removed", 10)
        time.sleep(0.3)
        shot = session.screenshot()
        count, box = differing(session, shot, known)
        terminate_traced(game, trace)
        _, err = game.communicate(timeout=15)
        if game.returncode != 0:
            raise Failure("exit status %d: %s" % (game.returncode, quiet(err)))
        lines = quiet(err)
        check_left_nothing(session, home, trace, handed, removals)
        if not os.path.exists(victim):
            raise Failure("the game removed a file the portal did not name")
        if os.listdir(handed):
            raise Failure("the game left the portal's file: %s" % os.listdir(handed))

        if reason is None:
            # Everything but the emergency dialog in the middle (twice the size on an output
            # scaled by 2) is the portal's picture.
            x, y, w, h = box
            if count and (w > WIDTH * 3 // 4 or h > HEIGHT * 3 // 4 or
                          abs(x + w // 2 - WIDTH // 2) > 16 or abs(y + h // 2 - HEIGHT // 2) > 16):
                raise Failure("the screen is not the portal's picture: %d pixels differ in %s" %
                              (count, box))
            if lines:
                raise Failure("the game printed: %s" % lines)
        else:
            if count < WIDTH * HEIGHT // 2:
                raise Failure("the screen shows the portal's picture")
            if len(lines) != 1 or lines[0] != "mole: " + reason + FALLBACK:
                raise Failure("expected one line saying %r, got %s" % (reason, lines))
            if flavour in ("silent", "late") and waited < 30.0:
                raise Failure("the game gave up on the portal after %.1f s" % waited)
            if flavour == "missing" and waited > 10.0:
                raise Failure("the game waited %.1f s for a portal that is not there" % waited)
        if portal is not None:
            portal.terminate()
            calls += portal.communicate(timeout=10)[0].splitlines()
            if not any("'interactive': <false>" in call for call in calls):
                raise Failure("the game did not ask for a screenshot without questions: %s" %
                              calls)
            withdrawn = any(call.startswith("Close /org/freedesktop/portal/desktop/request/")
                            for call in calls)
            if withdrawn != (flavour == "silent"):
                raise Failure("the game %s its request: %s" %
                              ("did not withdraw" if flavour == "silent" else "withdrew an answered",
                               calls))
    finally:
        if game is not None:
            privacy.end_left_behind(trace)
        for process in (game, portal):
            if process is not None and process.poll() is None:
                process.kill()
                process.communicate()
        session.close()


def play_on_scaled_output(program, portal_program, workdir):
    """Weston in a window on Xvfb, its output scaled by 2, so that xdotool's clicks and keys
    reach the game through a real seat. The mission only ends if clicks at device pixels
    strike the moles drawn there."""
    desktop = desktop_e2e.Desktop(workdir)
    session = portal = game = None
    try:
        session = Session(workdir, 2, desktop)
        picture = os.path.join(workdir, "desktop.png")
        write_png(picture, pattern(WIDTH, HEIGHT))
        handed = os.path.join(workdir, "handed")
        os.mkdir(handed)
        portal = subprocess.Popen([portal_program, "answer", picture, handed], env=session.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if portal.stdout.readline().strip() != "ready":
            raise Failure("the fake portal did not start")
        compositor = wait_for(lambda: desktop.run("xdotool", "search", "--class", "^Weston",
                                                  check=False).split(), "no Weston window")[0]
        before = desktop.screenshot()
        game = subprocess.Popen([program], env=session.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        wait_for(lambda: differing(session, desktop.screenshot(), before)[0] > WIDTH * HEIGHT // 2,
                 "no game window", 20)
        if os.listdir(handed):
            raise Failure("the game left the portal's file: %s" % os.listdir(handed))
        desktop.run("xdotool", "windowfocus", "--sync", compositor)
        # はい to the emergency call, OK to the briefing: the default buttons.
        for _ in range(2):
            time.sleep(1.0)
            desktop.run("xdotool", "key", "Return")
        rows = range(30, HEIGHT, 56)
        columns = range(20, WIDTH, 56)
        deadline = time.monotonic() + 120
        while game.poll() is None:
            if time.monotonic() > deadline:
                raise Failure("the mission did not end after two minutes of clicking")
            for y in rows:
                command = ["xdotool"]
                for x in columns:
                    command += ["mousemove", str(x), str(y), "mousedown", "1", "mouseup", "1"]
                desktop.run(*command)
                # The compositor drops a client that falls too far behind with its events.
                time.sleep(0.05)
            # Answers the closing dialogues, once they come, with their default buttons.
            desktop.run("xdotool", "key", "Return")
            time.sleep(0.1)
        _, err = game.communicate(timeout=15)
        if game.returncode != 0:
            raise Failure("exit status %d: %s" % (game.returncode, quiet(err)))
        if quiet(err):
            raise Failure("the game printed: %s" % quiet(err))
    finally:
        for process in (game, portal):
            if process is not None and process.poll() is None:
                process.kill()
                process.communicate()
        if session:
            session.close()
        desktop.close()


def main(argv):
    if len(argv) != 3:
        print("usage: portal_e2e.py PATH_TO_MOLE PATH_TO_FAKE_PORTAL", file=sys.stderr)
        return 2
    program, portal_program = (os.path.abspath(a) for a in argv[1:])
    if skipped(("weston", "weston-screenshooter", "dbus-daemon", "convert", "Xvfb", "xdotool",
                "import", "strace")):
        return SKIP
    failures = not run_case("portal answer, output scale 2, a mission played to its end",
                            lambda workdir: play_on_scaled_output(program, portal_program, workdir))
    for flavour, scale in (("answer", 1), ("answer", 2), ("declined", 1), ("refused", 1),
                           ("silent", 1), ("late", 1), ("unreadable", 1), ("forged", 1),
                           ("missing", 1)):
        failures += not run_case(
            "portal %s, output scale %d" % (flavour, scale),
            lambda workdir: run_flavour(flavour, scale, program, portal_program, workdir))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
