#!/usr/bin/env python3
"""The desktop program on KDE Plasma's compositor, KWin, with KDE's own Screenshot portal.

    kde_e2e.py PATH_TO_MOLE PATH_TO_KWIN_TOOL

A real session of its own, as an unprivileged user (root runs it as `molekde`, made if
missing): a runtime folder, a session bus that starts the real portals when asked, and
kwin_wayland on a virtual output with OpenGL compositing (llvmpipe), which KWin's screenshots
need. KWin's program carries a file capability a container refuses, so a plain copy runs.
A window showing a known picture stands on the desktop, and the pointer is moved to a known
place through KWin's fake input (the tool keeps it there).

- KWin's picture: the game named by a desktop entry that asks for KWin's screenshot
  interface, as its package installs one, shows the desktop exactly as KWin's own screenshot
  of it without the pointer, around its intro dialog; the pointer is not in it.
- the portal's picture: a copy of the game that no desktop entry names gets the picture
  from KDE's Screenshot portal, which always draws the pointer: the same, but for a frozen
  pointer where the real one was. The portal's file in ~/Pictures is gone afterwards.

Each game runs under strace and is held to the rules of the desktop privacy test
(privacy.py): no file made, changed or removed (but the portal's), no connection but to the
compositor and the bus, no process left, its home folder untouched. Exits 77 (skipped) when
KWin, the portals or a tool is missing.
"""

import glob
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import privacy  # noqa: E402
from desktop_e2e import Failure, wait_for  # noqa: E402
from monitors_e2e import differing, skipped  # noqa: E402
from portal_e2e import bus_config, terminate_traced, unmount_left_behind, write_png  # noqa: E402
from xroot import pattern  # noqa: E402

SKIP = 77
WIDTH, HEIGHT = 1280, 800
USER = "molekde"
SOCKET = "wayland-kde"
# Where the pointer is put, in device pixels: on the bare desktop, away from the window and
# the dialog.
POINTER = (100, 120)
KDE_PORTAL_SERVICE = "/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service"


# What KWin reads to let a program take screenshots (and, for the tool, fake input): the
# entry whose Exec names the program's executable.
ENTRY = """[Desktop Entry]
Type=Application
Name=%s
Exec=%s
NoDisplay=true
X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
%s"""


def account():
    """The user the session runs as: ourselves, or a user of the test's own under root."""
    if os.getuid() != 0:
        return None
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                        "/usr/sbin/nologin", USER], check=True, timeout=60)
        return pwd.getpwnam(USER)


class Session:
    def __init__(self, workdir, user, tool, scale=1):
        self.workdir = workdir
        self.scale = scale
        self.user = user
        self.width, self.height = WIDTH, HEIGHT
        self.processes = []
        os.chmod(workdir, 0o755)
        self.home = self.folder("home")
        self.runtime = self.folder("runtime")
        os.chmod(self.runtime, 0o700)
        self.pictures = self.folder("home/Pictures")
        self.bin = self.folder("bin")
        self.applications = self.folder("data/applications")
        self.tool = self.install(tool, "kwin_tool",
                                 "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n")
        bus = os.path.join(self.runtime, "bus")
        self.env = {"PATH": os.environ["PATH"], "HOME": self.home, "LANG": "C.UTF-8",
                    "XDG_RUNTIME_DIR": self.runtime, "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + bus,
                    "WAYLAND_DISPLAY": SOCKET, "XDG_CURRENT_DESKTOP": "KDE",
                    "XDG_SESSION_TYPE": "wayland", "NO_AT_BRIDGE": "1",
                    "XDG_DATA_DIRS": "%s:/usr/local/share:/usr/share" % os.path.dirname(
                        self.applications),
                    # KWin's screenshots need OpenGL compositing; llvmpipe gives it.
                    "KWIN_COMPOSE": "O2", "LIBGL_ALWAYS_SOFTWARE": "1"}
        if "ASAN_OPTIONS" in os.environ:
            self.env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
        config = os.path.join(workdir, "bus.conf")
        with open(config, "w") as f:
            f.write(bus_config(bus, services="<standard_session_servicedirs/>"))
        # The portals the bus starts inherit its environment, as on a desktop after start-up.
        self.bus = self.start("dbus-daemon", "--config-file=" + config, "--nofork")
        wait_for(lambda: os.path.exists(bus), "no session bus")
        # The installed kwin_wayland has a file capability a container refuses to grant.
        kwin = os.path.join(self.bin, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", kwin)
        # The size is given in window pixels.
        self.compositor = self.start(kwin, "--virtual", "--width", str(WIDTH // scale),
                                     "--height", str(HEIGHT // scale), "--scale", str(scale),
                                     "--socket", SOCKET)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, SOCKET)), "KWin did not start",
                 30)
        # KWin's screenshot interface comes with its effects, a moment after the socket.
        wait_for(lambda: self.shoot().returncode == 0, "no screenshots from KWin", 30)

    def folder(self, name):
        path = os.path.join(self.workdir, name)
        os.makedirs(path)
        self.own(path)
        return path

    def own(self, path):
        if self.user:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def install(self, program, name, extra="", listed=True):
        """A copy of `program` the session's user may run, named by a desktop entry of its
        own unless `listed` is false."""
        path = os.path.join(self.bin, name)
        shutil.copy(program, path)
        os.chmod(path, 0o755)
        if listed:
            with open(os.path.join(self.applications, name + ".desktop"), "w") as f:
                f.write(ENTRY % (name, path, extra))
        return path

    def as_user(self):
        if not self.user:
            return {}
        return {"user": self.user.pw_uid, "group": self.user.pw_gid, "extra_groups": []}

    def start(self, *command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL):
        process = subprocess.Popen(list(command), env=self.env, cwd=self.workdir, stdin=stdin,
                                   stdout=stdout, stderr=subprocess.DEVNULL,
                                   start_new_session=True, **self.as_user())
        self.processes.append(process)
        return process

    def shoot(self, cursor=False):
        return subprocess.run([self.tool, "shot"] + (["cursor"] if cursor else []),
                              env=self.env, cwd=self.workdir, capture_output=True, timeout=30,
                              **self.as_user())

    def screenshot(self, cursor=False):
        """KWin's own picture of the desktop, R, G, B per device pixel."""
        shot = self.shoot(cursor)
        header = b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT)
        if shot.returncode or not shot.stdout.startswith(header):
            raise Failure("KWin's screenshot: %s" % shot.stderr.decode(errors="replace").strip())
        return shot.stdout[len(header):]

    def settled(self, cursor=False):
        """The desktop once two screenshots in a row agree."""
        shots = [self.screenshot(cursor)]
        while len(shots) < 2 or shots[-1] != shots[-2]:
            if len(shots) > 30:
                raise Failure("KWin's desktop does not settle")
            time.sleep(0.2)
            shots.append(self.screenshot(cursor))
        return shots[-1]

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        # What the bus started for the session (the portals).
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in session_processes(self.runtime):
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            try:
                wait_for(lambda: not session_processes(self.runtime),
                         "the session's processes to end", 5)
                break
            except Failure:
                pass
        unmount_left_behind(self.workdir)


def session_processes(runtime):
    """The processes living in the session: those whose runtime folder is its own."""
    mark = b"XDG_RUNTIME_DIR=" + runtime.encode()
    found = []
    for entry in glob.glob("/proc/[0-9]*"):
        try:
            with open(entry + "/environ", "rb") as f:
                if mark in f.read().split(b"\0"):
                    found.append(int(os.path.basename(entry)))
        except OSError:
            pass
    return found


def patch(shot, box):
    x, y, w, h = box
    return b"".join(shot[(row * WIDTH + x) * 3:(row * WIDTH + x + w) * 3]
                    for row in range(y, y + h))


def overlaps(box, point_box):
    x, y, w, h = point_box
    return not (x + w <= box[0] or box[0] + box[2] <= x or y + h <= box[1] or box[1] + box[3] <= y)


def dialog_only(box, scale, pointer_box):
    """Whether `box`, where two pictures differ, can be just the intro dialog: no larger than
    it is drawn at `scale`, in the middle of the output, clear of the pointer."""
    x, y, w, h = box
    centred = abs(x + w / 2 - WIDTH / 2) <= 16 * scale and abs(y + h / 2 - HEIGHT / 2) <= 16 * scale
    return w <= 440 * scale and h <= 290 * scale and centred and not overlaps(box, pointer_box)


def play(session, program, through_portal):
    """Runs the game under strace until its intro dialog is up; the checks of the module's
    docstring."""
    known = os.path.join(session.workdir, "desktop.png")
    write_png(known, pattern(WIDTH, HEIGHT))
    os.chmod(known, 0o644)
    session.start("weston-image", known)
    scale = session.scale
    pointer = session.start(session.tool, "pointer", str(POINTER[0] / scale),
                            str(POINTER[1] / scale), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    if pointer.stdout.readline().strip() != b"ready":
        raise Failure("the pointer could not be placed")
    # The pointer is drawn from its tip, larger on a scaled output.
    pointer_box = (POINTER[0] - 4, POINTER[1] - 4, 40 * scale, 48 * scale)
    with_pointer = session.settled(cursor=True)
    bare = session.settled()
    if patch(with_pointer, pointer_box) == patch(bare, pointer_box):
        raise Failure("KWin shows no pointer at %s" % (POINTER,))

    home = session.folder("game-home")
    trace = os.path.join(session.folder("trace"), "trace")
    started = time.monotonic()
    game = subprocess.Popen(
        ["strace", "-f", "-qq", "-y", "-s", "256", "-e", "trace=" + privacy.TRACED, "-o", trace,
         program], env=dict(session.env, HOME=home), cwd=home, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, text=True, **session.as_user())
    try:
        # The intro dialog on the game's picture of the desktop.
        wait_for(lambda: differing(session, session.screenshot(), bare)[0] > 20000,
                 "no intro dialog", 40)
        waited = time.monotonic() - started
        time.sleep(0.5)
        shot = session.screenshot()
        terminate_traced(game, trace)
        _, err = game.communicate(timeout=15)
    finally:
        privacy.end_left_behind(trace)
        if game.poll() is None:
            game.kill()
            game.communicate()
    pointer.stdin.close()
    pointer.wait(timeout=10)

    # The portal's picture has the pointer KWin showed; KWin's own has none.
    expected = with_pointer if through_portal else bare
    count, box = differing(session, shot, expected)
    if count and not dialog_only(box, scale, pointer_box):
        raise Failure("the game's picture is not the desktop %s the pointer: %d pixels differ "
                      "in %s" % ("with" if through_portal else "without", count, box))
    if game.returncode != 0:
        raise Failure("exit status %d: %s" % (game.returncode, err.strip()))
    # GTK warns of what this session lacks and a desktop has (a keyboard among others).
    lines = [line for line in err.splitlines()
             if line.strip() and "gdk_seat_get_keyboard" not in line]
    if lines:
        raise Failure("the game printed: %s" % lines)
    check_left_nothing(session, home, trace, 1 if through_portal else 0)
    return waited


def check_left_nothing(session, home, trace, removals):
    """privacy.py's rules: nothing made or changed but the portal's file removed, no
    connection but to KWin and the bus, no process left, the home folder untouched."""
    with open(trace) as f:
        bad, ids, _ = privacy.check_trace(f.readlines(), {
            os.path.join(session.runtime, SOCKET): "Wayland compositor",
            os.path.join(session.runtime, "bus"): "session bus"})
    # GTK reads the desktop's settings through dconf, which keeps a flag for the session in
    # the runtime folder; a desktop session has it long before the game starts.
    dconf = os.path.join(session.runtime, "dconf")
    bad = [line for line in bad
           if dconf + "/" not in line and not line.endswith('"%s", 0700) = 0' % dconf)]
    removed = [line for line in bad if "unlink" in line and session.pictures + "/" in line]
    if len(removed) != removals or len(bad) != removals:
        raise Failure("the game should %s: %s" % (
            "only have removed the portal's file" if removals else "have changed nothing", bad))
    if privacy.alive(ids) or os.listdir(home):
        raise Failure("left behind: processes %s, in the home folder %s" %
                      (privacy.alive(ids), os.listdir(home)))
    if os.listdir(session.pictures):
        raise Failure("the portal's pictures are still there: %s" % os.listdir(session.pictures))


def kwin_picture(program, tool, user, workdir, scale):
    session = Session(workdir, user, tool, scale)
    try:
        game = session.install(program, "mole")
        waited = play(session, game, through_portal=False)
        print("      the intro dialog came %.2f s after the start" % waited)
    finally:
        session.close()


def portal_picture(program, tool, user, workdir):
    session = Session(workdir, user, tool)
    try:
        game = session.install(program, "mole-unlisted", listed=False)
        waited = play(session, game, through_portal=True)
        print("      the intro dialog came %.2f s after the start (the portal's answer, "
              "started cold)" % waited)
    finally:
        session.close()


def run_case(name, case):
    started = time.monotonic()
    workdir = tempfile.mkdtemp(prefix="kde-")
    try:
        case(workdir)
    except Failure as failure:
        print("FAIL  %s: %s" % (name, failure))
        return False
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("ok    %s (%.1f s)" % (name, time.monotonic() - started))
    return True


def main(argv):
    if len(argv) != 3:
        print("usage: kde_e2e.py PATH_TO_MOLE PATH_TO_KWIN_TOOL", file=sys.stderr)
        return 2
    program, tool = (os.path.abspath(a) for a in argv[1:])
    if skipped(("/usr/bin/kwin_wayland", "/usr/libexec/xdg-desktop-portal", "dbus-daemon",
                "weston-image", "strace", "convert")):
        return SKIP
    if not os.path.exists(KDE_PORTAL_SERVICE) or not glob.glob(
            "/usr/lib/*/qt5/plugins/platforms/libqwayland-generic.so"):
        print("skipped: KDE's portal or Qt's Wayland platform is not installed")
        return SKIP
    user = account()
    started = time.monotonic()
    failures = 0
    for scale in (1, 2):
        failures += not run_case(
            "KWin's picture, without the pointer, output scale %d" % scale,
            lambda workdir: kwin_picture(program, tool, user, workdir, scale))
    failures += not run_case("the portal's picture, with the pointer frozen in it",
                             lambda workdir: portal_picture(program, tool, user, workdir))
    print("all cases: %.1f s" % (time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
