#!/usr/bin/env python3
"""The desktop program on a GNOME Shell desktop, through GNOME's own Screenshot portal.

    gnome_e2e.py PATH_TO_MOLE PATH_TO_GNOME_DRIVER [CASE...]   (CASE: a case's function name)

Each case brings up a GNOME session of its own, as an unprivileged user (as root, the test
makes and uses the user `molegnome`; GNOME Shell does not run as root), in a scratch folder
under /tmp with a home folder and a runtime folder (0700) of the session's own:
- a system bus (a dbus-daemon with a config of its own, at DBUS_SYSTEM_BUS_ADDRESS): the
  shell will not start without one on a machine with systemd's seats;
- a session bus whose service folder is /usr/share/dbus-1/services, so that the real
  xdg-desktop-portal, its GNOME back end and the permission store start on demand, with
  the session's environment (WAYLAND_DISPLAY, XDG_CURRENT_DESKTOP=GNOME);
- the desktop's settings (dconf, through gsettings): a desktop picture that shows any shift
  or wrong copy, no banners, no screen blanking, no hot corner; ~/Pictures as a desktop's
  user folders name it, where the portal saves its screenshots;
- `gnome-shell --wayland --headless --virtual-monitor 1280x800` on the socket wayland-gnome,
  its start-up overview dismissed with Escape;
- the driver (gnome_driver.cpp), which owns the name of GNOME's screenshot tool so that the
  shell takes screenshots for it (without the pointer, without a flash), and presses keys
  and pointer buttons through mutter's remote desktop service;
- dbus-monitor, which shows the game's call, the shell's question and the portal's answer.
The cases: the shell's question answered Allow or Deny, answers stored beforehand, an answer
that comes after the game gave up on the portal, the game ending before the answer, a
Response forged by another client of the bus, and the picture behind each of the game's
dialogs. In each the game runs as the session's user under strace, held to the rules of the
privacy test: it may only remove the file the portal hands it. Exits 77 (skipped) when GNOME Shell, the
portals or a tool is missing.
"""

import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import privacy  # noqa: E402
from desktop_e2e import Failure, end_all, wait_for  # noqa: E402
from monitors_e2e import differing, skipped  # noqa: E402
from portal_e2e import bus_config, take_rgb, unmount_left_behind, write_png  # noqa: E402
from xroot import pattern  # noqa: E402

SKIP = 77
WIDTH, HEIGHT = 1280, 800
USER = "molegnome"
SOCKET = "wayland-gnome"
TOP_BAR = 32  # the shell's top bar, with its clock, over the desktop picture
FALLBACK = "; showing a default desktop."
TOOLS = ("gnome-shell", "/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gnome",
         "dbus-daemon", "dbus-monitor", "gdbus", "gsettings", "convert", "strace")
KEY_RETURN, KEY_TAB = 0xff0d, 0xff09
BUTTON_RIGHT = 273



def session_user():
    """The unprivileged user the session runs as: our own one when run as root, else
    whoever runs the test."""
    if os.getuid() != 0:
        return pwd.getpwuid(os.getuid())
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", USER], check=True, timeout=60)
        return pwd.getpwnam(USER)


class Session:
    """A GNOME session of its own: buses, settings, the shell, the driver and a monitor."""

    def __init__(self, workdir, driver_program):
        self.workdir = workdir
        self.width, self.height = WIDTH, HEIGHT
        self.user = session_user()
        self.processes = []
        os.chmod(workdir, 0o755)
        self.home = self.folder("home", 0o755)
        self.pictures = self.folder("home/Pictures", 0o755)
        self.folder("home/.config", 0o700)
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_PICTURES_DIR="$HOME/Pictures"\n')
        self.runtime = self.folder("runtime", 0o700)
        system_socket = os.path.join(self.folder("system", 0o755), "bus")
        self.env = {"PATH": os.environ["PATH"], "HOME": self.home, "USER": self.user.pw_name,
                    "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime,
                    "XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "wayland",
                    "XDG_SESSION_DESKTOP": "gnome", "WAYLAND_DISPLAY": SOCKET,
                    "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + system_socket,
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=%s/bus" % self.runtime}
        if "ASAN_OPTIONS" in os.environ:
            self.env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
        self.start_bus("system", system_socket, "")
        self.start_bus("session", os.path.join(self.runtime, "bus"),
                       "<servicedir>/usr/share/dbus-1/services</servicedir>")
        self.monitor = Monitor(self)
        self.settle_settings()
        self.start(["gnome-shell", "--wayland", "--headless", "--no-x11", "--virtual-monitor",
                    "%dx%d" % (WIDTH, HEIGHT), "--wayland-display", SOCKET], log="shell.log")
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, SOCKET)),
                 "GNOME Shell did not start", 60)
        self.driver = wait_for(lambda: self.start_driver(driver_program),
                               "no screenshots or remote input from the shell", 60)
        self.shots = self.folder("shots", 0o755)
        self.shot_count = 0
        # On a desktop the portals run from the session's start.
        for name, path in (("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop"),
                           ("org.freedesktop.impl.portal.desktop.gnome",
                            "/org/freedesktop/portal/desktop")):
            wait_for(lambda: "interface" in self.run("gdbus", "introspect", "--session",
                                                     "--dest", name, "--object-path", path),
                     "%s does not start" % name, 30)
        self.desktop = self.settled_desktop()

    def folder(self, name, mode):
        path = os.path.join(self.workdir, name)
        os.mkdir(path, mode)
        os.chown(path, self.user.pw_uid, self.user.pw_gid)
        return path

    def as_user(self):
        if os.getuid() != 0:
            return {}
        return {"user": self.user.pw_uid, "group": self.user.pw_gid, "extra_groups": []}

    def start(self, command, log=None, **popen):
        out = open(os.path.join(self.workdir, log), "w") if log else subprocess.DEVNULL
        popen.setdefault("stdout", out)
        popen.setdefault("stderr", out)
        process = subprocess.Popen(command, env=self.env, cwd=self.home, **self.as_user(),
                                   **popen)
        self.processes.append(process)
        return process

    def run(self, *command):
        result = subprocess.run(list(command), env=self.env, cwd=self.home, capture_output=True,
                                text=True, timeout=30, **self.as_user())
        return result.stdout

    def start_bus(self, kind, socket, extra):
        config = os.path.join(self.workdir, "%s.conf" % kind)
        with open(config, "w") as f:
            f.write(bus_config(socket, kind, extra))
        # A process group of its own: what the bus starts goes with it.
        bus = self.start(["dbus-daemon", "--config-file=" + config, "--nofork",
                          "--print-address"], stdout=subprocess.PIPE, text=True,
                         start_new_session=True)
        if not bus.stdout.readline().strip():
            raise Failure("the %s bus did not start" % kind)

    def settle_settings(self):
        picture = os.path.join(self.workdir, "background.png")
        write_png(picture, pattern(WIDTH, HEIGHT))
        for schema, key, value in (
                ("org.gnome.desktop.background", "picture-uri", "file://" + picture),
                ("org.gnome.desktop.background", "picture-uri-dark", "file://" + picture),
                ("org.gnome.desktop.background", "picture-options", "stretched"),
                ("org.gnome.desktop.notifications", "show-banners", "false"),
                ("org.gnome.desktop.session", "idle-delay", "uint32 0"),
                ("org.gnome.desktop.interface", "enable-hot-corners", "false")):
            self.run("gsettings", "set", schema, key, value)

    def start_driver(self, program):
        driver = self.start([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
        if driver.stdout.readline().strip() == "ready":
            return driver
        driver.kill()
        driver.wait()
        self.processes.remove(driver)
        time.sleep(0.5)
        return None

    def ask(self, *words):
        self.driver.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.driver.stdin.flush()
        answer = self.driver.stdout.readline().strip()
        if not answer.startswith("ok"):
            raise Failure("%s: %s" % (words[0], answer or "the driver is gone"))
        return answer[3:]

    def keys(self, *keysyms):
        for keysym in keysyms:
            self.ask("key", keysym)
            time.sleep(0.2)

    def screenshot(self):
        """The screen as bytes R, G, B per device pixel, without the pointer."""
        self.shot_count += 1
        path = os.path.join(self.shots, "%03d.png" % self.shot_count)
        self.ask("shot", path)
        return take_rgb(path, WIDTH, HEIGHT)

    def settled_desktop(self):
        """The desktop once the shell has left its start-up overview: the desktop picture
        everywhere but in the top bar."""
        known = pattern(WIDTH, HEIGHT)
        deadline = time.monotonic() + 30
        while True:
            shot = self.screenshot()
            count, box = differing(self, shot, known)
            if box[1] + box[3] <= TOP_BAR and shot == self.screenshot():
                return shot
            if time.monotonic() > deadline:
                raise Failure("the desktop does not show its picture: %d pixels differ in %s" %
                              (count, box))
            self.keys(0xff1b)  # Escape: out of the overview
            time.sleep(0.3)

    def set_permission(self, answer):
        """As if the user had answered the shell's question before."""
        self.run("gdbus", "call", "--session", "--dest",
                 "org.freedesktop.impl.portal.PermissionStore", "--object-path",
                 "/org/freedesktop/impl/portal/PermissionStore", "--method",
                 "org.freedesktop.impl.portal.PermissionStore.SetPermission", "screenshot", "true",
                 "screenshot", "", "['%s']" % answer)

    def pid_of(self, name):
        out = self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                       "--object-path", "/org/freedesktop/DBus", "--method",
                       "org.freedesktop.DBus.GetConnectionUnixProcessID", name)
        m = re.search(r"uint32 (\d+)", out)
        if not m:
            raise Failure("no process owns %s" % name)
        return int(m.group(1))

    def close(self):
        end_all(self.processes)
        for process in self.processes:
            if process.args[0] == "dbus-daemon":
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        # What the session's buses started on demand ends without them; as root, anything
        # of the session's own user that stays is ended by its pid.
        if os.getuid() == 0:
            try:
                wait_for(lambda: not self.user_processes(), "", 10)
            except Failure:
                for pid in self.user_processes():
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
        unmount_left_behind(self.workdir)

    def user_processes(self):
        out = subprocess.run(["ps", "-u", str(self.user.pw_uid), "-o", "pid="],
                             capture_output=True, text=True).stdout
        return [int(p) for p in out.split()]


class Monitor:
    """dbus-monitor on the session bus: the game's call, the shell's question (the Access
    back end), requests withdrawn and every Response, each with the bus's time."""

    MESSAGE = re.compile(r"^(method call|signal) time=([\d.]+) sender=(\S+) -> destination=(\S+) "
                         r"serial=\d+ path=([^;]+); interface=([^;]+); member=(\w+)")

    def __init__(self, session):
        rules = ["type='method_call',interface='org.freedesktop.portal.Screenshot'",
                 "type='method_call',interface='org.freedesktop.impl.portal.Access'",
                 "type='method_call',interface='org.freedesktop.portal.Request'",
                 "type='signal',interface='org.freedesktop.portal.Request',member='Response'"]
        self.log = os.path.join(session.workdir, "monitor.log")
        session.start(["dbus-monitor", "--session"] + rules, log="monitor.log")
        wait_for(lambda: os.path.getsize(self.log) > 0, "dbus-monitor did not start")

    def messages(self):
        """(kind, time, sender, destination, path, member, first argument) of each message."""
        with open(self.log) as f:
            lines = f.read().splitlines()
        found = []
        for i, line in enumerate(lines):
            m = self.MESSAGE.match(line)
            if m:
                kind, when, sender, destination, path, _interface, member = m.groups()
                argument = lines[i + 1].strip() if i + 1 < len(lines) else ""
                found.append((kind, float(when), sender, destination, path, member, argument))
        return found

    def call(self):
        calls = [m for m in self.messages() if m[5] == "Screenshot" and m[0] == "method call"]
        return calls[0] if calls else None

    def asked(self):
        return any(m[5] == "AccessDialog" for m in self.messages())

    def closed(self, path):
        return any(m[5] == "Close" and m[4] == path for m in self.messages())

    def responses(self, path):
        """(time, sender, code) of each Response on the request object `path`."""
        return [(m[1], m[2], int(m[6].split()[-1])) for m in self.messages()
                if m[5] == "Response" and m[4] == path]


class Game:
    """The game under strace, as the session's user, with its pid and its request object."""

    def __init__(self, session, program):
        self.session = session
        self.trace = os.path.join(session.workdir, "trace")
        self.err = os.path.join(session.workdir, "game.err")
        self.started = time.time()
        user = ["-u", session.user.pw_name] if os.getuid() == 0 else []
        self.process = subprocess.Popen(
            ["strace", "-f", "-qq", "-y", "-s", "256", "-e", "trace=" + privacy.TRACED, "-o",
             self.trace] + user + [program],
            env=session.env, cwd=session.home, stdout=open(self.err, "w"),
            stderr=subprocess.STDOUT)
        self.pid = wait_for(self.first_pid, "the game did not start")
        self.home_before = listing(session.home)

    def first_pid(self):
        if not os.path.exists(self.trace):
            return None
        with open(self.trace) as f:
            first = privacy.CALL.match(f.readline().strip())
        return int(first.group(1)) if first else None

    def request(self):
        """The object path of the game's screenshot request, once the game has asked."""
        call = wait_for(self.session.monitor.call, "the game did not ask for a screenshot", 10)
        return "/org/freedesktop/portal/desktop/request/%s/mole%d" % (
            call[2].lstrip(":").replace(".", "_"), self.pid)

    def terminate(self, timeout=15):
        # To the game itself: strace would leave it running if it got the signal.
        os.kill(self.pid, signal.SIGTERM)
        return self.wait(timeout)

    def printed(self):
        with open(self.err) as f:
            return [line for line in f.read().splitlines() if line.strip()]

    def fell_back(self):
        """The time the game said it shows its own desktop, if it has."""
        if any(line.endswith(FALLBACK) for line in self.printed()):
            return time.time()
        return None

    def wait(self, timeout=15):
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not end")
        if self.process.returncode != 0:
            raise Failure("exit status %d: %s" % (self.process.returncode, self.printed()))
        return self.printed()

    def kill(self):
        privacy.end_left_behind(self.trace)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def check_left_nothing(self, removals):
        """The privacy test's rules, on the GNOME desktop: nothing made, changed or left
        running, no connection but to the compositor and the buses; it removes the files
        the portal handed it, and those only."""
        session = self.session
        allowed = {os.path.join(session.runtime, SOCKET): "Wayland compositor",
                   os.path.join(session.runtime, "bus"): "session bus",
                   # SDL connects to a desktop's system bus when it starts its audio.
                   session.env["DBUS_SYSTEM_BUS_ADDRESS"][len("unix:path="):]: "system bus"}
        accessibility = re.search(r"unix:path=([^,'\s]+)", session.run(
            "gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
            "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"))
        if accessibility:
            allowed[accessibility.group(1)] = "accessibility bus"
        with open(self.trace) as f:
            bad, ids, _ = privacy.check_trace(f.readlines(), allowed)
        # dconf's flag for the session, which the desktop made long before the game.
        dconf = os.path.join(session.runtime, "dconf")
        bad = [line for line in bad if dconf + "/" not in line]
        removed = [line for line in bad if "unlink" in line and session.pictures + "/" in line]
        if len(removed) != removals or len(bad) != removals:
            raise Failure("the game should only have removed the portal's file %d time(s): %s" %
                          (removals, bad))
        if privacy.alive(ids):
            raise Failure("left running: %s" % privacy.alive(ids))
        if os.listdir(session.pictures):
            raise Failure("left in ~/Pictures: %s" % os.listdir(session.pictures))
        made = sorted(path for path in set(listing(session.home)) - set(self.home_before)
                      if not DESKTOP_FILES.match(os.path.relpath(path, session.home)))
        if made:
            raise Failure("new in the home folder: %s" % made)


# What the desktop itself keeps in the home folder while the game runs: the shell's cache of
# the sound it plays on taking a screenshot, and the permission store's table of answers.
DESKTOP_FILES = re.compile(r"^(\.cache|\.cache/event-sound-cache\.tdb\..*|"
                           r"\.local/share/flatpak(/db(/screenshot)?)?)$")


def listing(folder):
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.join(root, n) for n in dirs + files]
    return found


def outside_dialog(shot, desktop, what):
    """Checks that `shot` is `desktop` but for one dialog's box, and gives the box."""
    count, box = differing(SCREEN, shot, desktop)
    if not count:
        raise Failure("%s is not on the screen" % what)
    if dimmed(box):
        raise Failure("around %s the screen is not the picture before it: %d pixels differ in %s"
                      % (what, count, box))
    return box


def dimmed(box):
    """Whether the pixels that changed with a dialog spread beyond any dialog's box: a
    dialog, with its shadow, is smaller than three quarters of the screen each way."""
    return box[2] > WIDTH * 3 // 4 or box[3] > HEIGHT * 3 // 4


class Screen:
    """What monitors_e2e.differing needs to know of a screenshot."""
    width, height = WIDTH, HEIGHT


SCREEN = Screen()


def changed_screen(session, than, timeout=20):
    """The screen once it differs from `than` and has stopped changing."""
    def settled():
        shot = session.screenshot()
        if differing(SCREEN, shot, than, outside=((0, 0, WIDTH, TOP_BAR),))[0] < 1000:
            return None
        time.sleep(0.3)
        return shot if session.screenshot() == shot else None
    return wait_for(settled, "the screen did not change", timeout)


def check_real_desktop(session, shot):
    """Outside its intro dialog, the game shows the desktop pixel for pixel. The clock in the
    top bar may have turned between the picture before the game and the portal's: then the
    desktop after the game, with the newer clock, is the one shown. Gives that desktop."""
    try:
        outside_dialog(shot, session.desktop, "the intro dialog")
        return session.desktop
    except Failure:
        after = session.settled_desktop()
        if after == session.desktop:
            raise
        outside_dialog(shot, after, "the intro dialog")
        return after


def wait_question(session):
    """The shell's question, once it dims the screen; the time it came."""
    wait_for(lambda: differing(SCREEN, session.screenshot(), session.desktop)[0] >
             WIDTH * HEIGHT // 2, "no question from the shell", 30)
    if not session.monitor.asked():
        raise Failure("the screen changed, but the shell was not asked")
    return time.time()


def answer(session, game, code):
    """The portal's answer to the game's request: its time after the call, and its code."""
    path = game.request()
    responses = wait_for(lambda: session.monitor.responses(path), "the portal did not answer", 40)
    when, _sender, got = responses[0]
    if got != code:
        raise Failure("the portal answered %d, not %d" % (got, code))
    return when - session.monitor.call()[1]


def check_fallback(lines, reason):
    if len(lines) != 1 or reason not in lines[0] or not lines[0].endswith(FALLBACK):
        raise Failure("expected one line saying %r, got %s" % (reason, lines))


def shows_refusal(session, game):
    """The built-in desktop on screen, the line for a refusal (GNOME's Deny and a stored no
    both come as code 2), and nothing left behind."""
    time.sleep(0.5)
    built_in_shown(session)
    check_fallback(game.terminate(), "refused the screenshot or failed to take it")
    game.check_left_nothing(0)


def built_in_shown(session):
    count = differing(SCREEN, session.screenshot(), session.desktop)[0]
    if count < WIDTH * HEIGHT // 2:
        raise Failure("the game does not show its own desktop: %d pixels differ" % count)


def allowed_after_5_s(session, program):
    game = Game(session, program)
    try:
        asked = wait_question(session)
        print("      the question %.1f s after the call" % (asked - session.monitor.call()[1]))
        time.sleep(max(0.0, asked + 5 - time.time()))
        session.keys(KEY_TAB, KEY_RETURN)  # Allow; Deny has the focus
        # The answer comes once the question has gone and the shell has taken the picture.
        print("      answered %.1f s after the call" % answer(session, game, 0))
        shot = changed_screen(session, session.desktop)
        if game.printed():
            raise Failure("the game printed: %s" % game.printed())
        game.terminate()
        check_real_desktop(session, shot)
        game.check_left_nothing(1)
    finally:
        game.kill()


def denied(session, program):
    game = Game(session, program)
    try:
        wait_question(session)
        session.keys(KEY_RETURN)  # Deny, the focused button
        wait_for(game.fell_back, "the game did not fall back", 10)
        print("      answered %.1f s after the call" % answer(session, game, 2))
        shows_refusal(session, game)
    finally:
        game.kill()


def stored_yes(session, program):
    session.set_permission("yes")
    game = Game(session, program)
    try:
        shot = changed_screen(session, session.desktop)
        print("      answered %.1f s after the call" % answer(session, game, 0))
        if session.monitor.asked():
            raise Failure("the shell asked although the answer was stored")
        if game.printed():
            raise Failure("the game printed: %s" % game.printed())
        game.terminate()
        check_real_desktop(session, shot)
        game.check_left_nothing(1)
    finally:
        game.kill()


def stored_no(session, program):
    session.set_permission("no")
    game = Game(session, program)
    try:
        fell = wait_for(game.fell_back, "the game did not fall back", 10)
        took = answer(session, game, 2)
        print("      answered %.1f s after the call" % took)
        if fell - game.started > 3:
            raise Failure("the game took %.1f s to fall back" % (fell - game.started))
        if session.monitor.asked():
            raise Failure("the shell asked although the answer was stored")
        shows_refusal(session, game)
    finally:
        game.kill()


def late_answer(session, program):
    """GNOME's back end of the portal is held (SIGSTOP) until the game has given up on it,
    then lets the answer go: a picture saved, named to a game that has long shown its own
    desktop. (Holding the portal itself would hold GTK too, which asks it for settings.)"""
    session.set_permission("yes")
    portal = session.pid_of("org.freedesktop.impl.portal.desktop.gnome")
    os.kill(portal, signal.SIGSTOP)
    game = Game(session, program)
    try:
        fell = wait_for(game.fell_back, "the game did not fall back", 40)
        # At once: GTK asks the portal for the desktop's settings as the window comes up.
        os.kill(portal, signal.SIGCONT)
        if fell - game.started < 30:
            raise Failure("the game gave up on the portal after %.1f s" % (fell - game.started))
        print("      answered %.1f s after the call" % answer(session, game, 0))
        when = session.monitor.responses(game.request())[0][0]
        if when < fell - 0.2:
            raise Failure("the answer came %.1f s before the game gave up" % (fell - when))
        time.sleep(1.0)
        built_in_shown(session)
        wait_for(lambda: not os.listdir(session.pictures),
                 "the late answer's picture stays in ~/Pictures", 10)
        check_fallback(game.terminate(), "did not answer within 30 s")
        game.check_left_nothing(1)
    finally:
        os.kill(portal, signal.SIGCONT)
        game.kill()


def ended_before_the_answer(session, program):
    """The game ends while the portal still holds its request: it withdraws the request."""
    session.set_permission("yes")
    portal = session.pid_of("org.freedesktop.impl.portal.desktop.gnome")
    os.kill(portal, signal.SIGSTOP)
    game = Game(session, program)
    try:
        wait_for(game.fell_back, "the game did not fall back", 40)
        time.sleep(1.0)
        ended = time.monotonic()
        lines = game.terminate(timeout=40)
        print("      the game ended %.1f s after SIGTERM" % (time.monotonic() - ended))
        check_fallback(lines, "did not answer within 30 s")
        if not session.monitor.closed(game.request()):
            raise Failure("the game did not withdraw its request")
        game.check_left_nothing(0)
        # GNOME's back end, let go, still saves the picture of a request withdrawn, and
        # names it to no one: a file the game cannot know of. Told, not failed.
        os.kill(portal, signal.SIGCONT)
        time.sleep(3.0)
        left = os.listdir(session.pictures)
        if left:
            print("      GNOME saved %s for the withdrawn request" % left)
    finally:
        os.kill(portal, signal.SIGCONT)
        game.kill()


def forged_answer(session, program):
    """While the shell's question is up, another client of the bus sends the game a Response
    on its request's object naming a file of its choice. The game ignores it: it shows the
    desktop once the user allows, and the file stays."""
    victim_folder = session.folder("victim", 0o755)
    victim = os.path.join(victim_folder, "Screenshot.png")
    write_png(victim, bytes(255 - b for b in pattern(WIDTH, HEIGHT)))
    os.chown(victim, session.user.pw_uid, session.user.pw_gid)
    game = Game(session, program)
    try:
        wait_question(session)
        session.ask("forge", session.monitor.call()[2], game.request(), "file://" + victim)
        time.sleep(0.5)
        session.keys(KEY_TAB, KEY_RETURN)  # Allow
        print("      answered %.1f s after the call" % answer(session, game, 0))
        shot = changed_screen(session, session.desktop)
        if not os.path.exists(victim):
            raise Failure("the game removed the file a forged answer named")
        if game.printed():
            raise Failure("the game printed: %s" % game.printed())
        game.terminate()
        check_real_desktop(session, shot)
        game.check_left_nothing(1)
    finally:
        game.kill()


def dialogs_leave_the_picture(session, program):
    """Behind the intro, the briefing and the nuke question the screen stays as it was just
    before each: no dimming, no shadow over the field. Each dialog is checked, and all that
    is wrong is told."""
    session.set_permission("yes")
    game = Game(session, program)
    wrong = []

    def check(shot, before, what, outside=()):
        count, box = differing(SCREEN, shot, before, outside=outside)
        x, y, w, h = box
        if not count or dimmed(box):
            wrong.append("behind %s %d pixels differ in %s" % (what, count, box))
        elif abs(x + w // 2 - WIDTH // 2) > 16 or abs(y + h // 2 - HEIGHT // 2) > 32:
            wrong.append("%s is at %s, not in the middle of the screen" % (what, box))

    try:
        intro = changed_screen(session, session.desktop)
        # The top bar's clock may have turned since; the stored yes case checks it.
        check(intro, session.desktop, "the intro dialog", outside=((0, 0, WIDTH, TOP_BAR),))
        session.keys(KEY_RETURN)  # はい
        briefing = changed_screen(session, intro, 10)
        check(briefing, session.desktop, "the briefing", outside=((0, 0, WIDTH, TOP_BAR),))
        session.keys(KEY_RETURN)  # OK
        wait_for(lambda: len(changed_cells(session.screenshot(), session.desktop)) > 8,
                 "no moles", 10)
        # The pointer reaches the game's window only by moving: to the bottom left corner
        # (far from the top left one, where the shell's overview waits), then up.
        session.ask("move", -WIDTH * 4, HEIGHT * 4)
        session.ask("move", WIDTH // 8, -HEIGHT // 8)
        time.sleep(0.5)
        playing = session.screenshot()
        session.ask("button", BUTTON_RIGHT)
        nuke = changed_screen(session, playing, 10)
        if session.screenshot() != nuke:
            wrong.append("the moles move while the nuke question is up")
        # The question is the largest patch of changed pixels. Elsewhere moles moving in the
        # moment between the last picture and the click change mole-sized patches; a dimmed
        # field joins everything into one patch the size of the screen.
        found = patches(nuke, playing)
        question = max(found, key=lambda box: box[2] * box[3])
        if dimmed(question):
            wrong.append("behind the nuke question the screen changed, in %s" % (question,))
        elif any(box[2] > 128 or box[3] > 128 for box in found if box != question):
            wrong.append("behind the nuke question more than moles changed: %s" %
                         [box for box in found if box != question][:5])
        elif abs(question[0] + question[2] // 2 - WIDTH // 2) > 16 or \
                abs(question[1] + question[3] // 2 - HEIGHT // 2) > 32:
            wrong.append("the nuke question is at %s, not in the middle of the screen" %
                         (question,))
        session.keys(KEY_RETURN)  # はい
        time.sleep(1.0)
        session.keys(KEY_RETURN)  # the ending
        lines = game.wait()
        if lines:
            wrong.append("the game printed: %s" % lines)
        if wrong:
            raise Failure("; ".join(wrong))
        game.check_left_nothing(1)
    finally:
        game.kill()


def changed_cells(a, b, cell=64):
    """The cells of a 64-pixel grid in which a and b differ."""
    cells = set()
    for y in range(HEIGHT):
        row = y * WIDTH * 3
        if a[row:row + WIDTH * 3] == b[row:row + WIDTH * 3]:
            continue
        for cx in range(0, WIDTH, cell):
            if a[row + cx * 3:row + (cx + cell) * 3] != b[row + cx * 3:row + (cx + cell) * 3]:
                cells.add((cx // cell, y // cell))
    return cells


def patches(a, b):
    """The bounding boxes of the patches of pixels, joined side by side, where a and b
    differ."""
    changed = bytearray(WIDTH * HEIGHT)
    for y in range(HEIGHT):
        row = y * WIDTH * 3
        if a[row:row + WIDTH * 3] == b[row:row + WIDTH * 3]:
            continue
        for x in range(WIDTH):
            if a[row + x * 3:row + x * 3 + 3] != b[row + x * 3:row + x * 3 + 3]:
                changed[y * WIDTH + x] = 1
    boxes = []
    for origin in range(WIDTH * HEIGHT):
        if not changed[origin]:
            continue
        changed[origin] = 0
        stack, left, top, right, bottom = [origin], WIDTH, HEIGHT, 0, 0
        while stack:
            i = stack.pop()
            x, y = i % WIDTH, i // WIDTH
            left, top, right, bottom = min(left, x), min(top, y), max(right, x), max(bottom, y)
            for j in ((i - 1) if x > 0 else -1, (i + 1) if x + 1 < WIDTH else -1,
                      i - WIDTH, i + WIDTH):
                if 0 <= j < WIDTH * HEIGHT and changed[j]:
                    changed[j] = 0
                    stack.append(j)
        boxes.append((left, top, right - left + 1, bottom - top + 1))
    return boxes


CASES = (
    ("the shell's question answered Allow after 5 s: the desktop, 1:1", allowed_after_5_s),
    ("the question answered Deny: the built-in desktop and one line", denied),
    ("a stored yes: the desktop without a question", stored_yes),
    ("a stored no: the built-in desktop and one line, at once", stored_no),
    ("an answer after the game gave up: its picture removed", late_answer),
    ("the game ends before the portal answers: its request withdrawn",
     ended_before_the_answer),
    ("a forged answer from another client: ignored, its file left alone", forged_answer),
    ("the picture behind each dialog as it was before it", dialogs_leave_the_picture),
)


def run_case(name, case, program, driver):
    """One case in a session of its own, in a scratch folder of its own. True if it passed."""
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="gnome-e2e-") as workdir:
        # The session's user runs the programs from there.
        for path in (program, driver):
            shutil.copy(path, workdir)
        session = None
        try:
            session = Session(workdir, os.path.join(workdir, os.path.basename(driver)))
            case(session, os.path.join(workdir, os.path.basename(program)))
        except Failure as failure:
            print("FAIL  %s: %s" % (name, failure))
            return False
        finally:
            if session is not None:
                session.close()
    print("ok    %s (%.1f s)" % (name, time.monotonic() - started))
    return True


def main(argv):
    if len(argv) < 3:
        print("usage: gnome_e2e.py PATH_TO_MOLE PATH_TO_GNOME_DRIVER [CASE...]", file=sys.stderr)
        return 2
    program, driver = (os.path.abspath(a) for a in argv[1:3])
    chosen = argv[3:]
    if skipped(TOOLS):
        return SKIP
    started = time.monotonic()
    failures = 0
    for name, case in CASES:
        if chosen and case.__name__ not in chosen:
            continue
        failures += not run_case(name, case, program, driver)
    print("all cases: %.1f s" % (time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
