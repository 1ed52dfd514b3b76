#!/usr/bin/env python3
"""The desktop program and the user's sound server.

    sound_e2e.py PATH_TO_MOLE
    sound_e2e.py PATH_TO_MOLE --measure N   (click timings, for docs/performance.md)

Each case runs on an Xvfb of its own, with a PulseAudio server of its own (one silent
output, recorded through its monitor) and a home folder never used before:
- a click while the sound device is closed, with the server held still (stopped) for a
  while: the struck hammer shows at once, and the click's sound reaches the server once it
  answers again;
- the game asked to end while the device is still opening: it ends, quietly, once the
  server answers;
- a client.conf in the home folder naming a server on a socket where no client would look
  by itself: the sound goes there, and nothing is added to the home or runtime folders.
Exits 77 (skipped) when Xvfb, xdotool, pulseaudio, pactl or parec is missing.
"""

import contextlib
import ctypes
import ctypes.util
import os
import shutil
import signal
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e as e2e  # noqa: E402
import privacy  # noqa: E402
import xroot  # noqa: E402

SKIP = 77
RAISED, STRUCK = (32, 32, 6, 16), (32, 32, 29, 3)
# How long the sound server is held still: the old click handler waited all of it.
STALL = 1.5

Failure = e2e.Failure


class Pointer:
    """The pointer, driven through XTest and watched through XFixes on one connection, so a
    press and the cursor it brings are timed to a fraction of a millisecond."""

    def __init__(self, display):
        self.x = xroot._xlib()
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.test = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.test.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_int, ctypes.c_ulong]
        self.test.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.fixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
        self.fixes.XFixesGetCursorImage.restype = ctypes.POINTER(xroot._CursorImage)
        self.fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure("cannot open display " + display)

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def move(self, x, y):
        self.test.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x.XFlush(self.dpy)

    def button(self, down):
        self.test.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        self.x.XFlush(self.dpy)

    def shape(self):
        image = self.fixes.XFixesGetCursorImage(self.dpy)
        if not image:
            return None
        i = image.contents
        shape = (i.width, i.height, i.xhot, i.yhot)
        self.x.XFree(image)
        return shape

    def wait_for(self, shape, timeout):
        """Seconds until the cursor has `shape`."""
        started = time.monotonic()
        while self.shape() != shape:
            if time.monotonic() - started > timeout:
                raise Failure("the cursor did not become %r within %.0f s" % (shape, timeout))
            time.sleep(0.0002)
        return time.monotonic() - started

    def click(self, timeout=10.0):
        """A press and a release; returns the seconds from the press to the struck hammer."""
        self.button(True)
        try:
            return self.wait_for(STRUCK, timeout)
        finally:
            self.button(False)


class Session:
    """An X display, a sound server, a home and a runtime folder; the game sees only these."""

    def __init__(self, workdir, server_socket=None):
        self.workdir = workdir
        self.home = os.path.join(workdir, "home")
        self.runtime = os.path.join(workdir, "runtime")
        os.mkdir(self.home)
        os.mkdir(self.runtime, 0o700)
        self.desktop = e2e.Desktop(workdir)
        self.sound = None
        self.pointer = None
        try:
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                   "DISPLAY": self.desktop.display, "HOME": self.home, "LANG": "C.UTF-8",
                   "XDG_RUNTIME_DIR": self.runtime}
            env.update((k, v) for k, v in os.environ.items()
                       if k.startswith(("ASAN_", "UBSAN_", "LSAN_")))
            self.desktop.env = env
            # A server on a socket of its own keeps its files away from the session's too.
            server_runtime = self.runtime
            if server_socket is not None:
                server_runtime = os.path.join(workdir, "server-runtime")
                os.mkdir(server_runtime, 0o700)
            self.sound = privacy.SoundServer(server_runtime, os.path.join(workdir, "server-home"),
                                             env, None, socket=server_socket)
            self.pointer = Pointer(self.desktop.display)
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.pointer is not None:
            self.pointer.close()
        if self.sound is not None:
            self.sound.server.send_signal(signal.SIGCONT)
            self.sound.close()
        self.desktop.close()

    @contextlib.contextmanager
    def server_held(self, seconds):
        """The sound server stopped for `seconds`, whatever the body does meanwhile."""
        self.sound.server.send_signal(signal.SIGSTOP)
        release = threading.Timer(seconds, self.sound.server.send_signal, (signal.SIGCONT,))
        release.start()
        try:
            yield
        finally:
            release.join()

    def record(self):
        """Records from now on. The recorder hears nothing for a second or so after it
        starts, so this returns once it has written its first samples."""
        self.sound.record(os.path.join(self.workdir, "sound.raw"))
        self.written_by(0)
        self.recording_since = time.monotonic()

    def written_by(self, seconds):
        """Waits until the recorder has written more than `seconds` of sound."""
        deadline = time.monotonic() + 10
        path = self.sound.recording
        while not os.path.exists(path) or os.path.getsize(path) <= seconds * 22050 * 2:
            if time.monotonic() > deadline:
                raise Failure("the recorder fell behind")
            time.sleep(0.05)

    def loudest(self):
        """The loudest sample recorded until now; the recorder writes a little late."""
        self.written_by(time.monotonic() - self.recording_since)
        return self.sound.peak()

    def wait_device_closed(self):
        """The game's device closes a few seconds after its last sound."""
        e2e.wait_for(lambda: self.sound.playing() == 0, "the game's sound device did not close",
                     timeout=20)

    def over_the_window(self):
        self.pointer.move(300, 300)
        self.pointer.wait_for(RAISED, 5)


def end_quietly(game, what, timeout=15):
    game.process.terminate()
    status, _, err = game.wait_exit(timeout=timeout)
    if status != 0:
        raise Failure("exit status %d %s" % (status, what))
    e2e.check_quiet(err)


def click_while_server_is_held(session, program):
    game = e2e.start_playing(session.desktop, program)
    try:
        session.wait_device_closed()
        session.over_the_window()
        session.record()
        with session.server_held(STALL):
            took = session.pointer.click(timeout=STALL + 10)
        print("      struck hammer %.1f ms after the press; server held %.0f ms" %
              (took * 1000, STALL * 1000))
        if took > STALL / 3:
            raise Failure("the click waited for the sound server: the struck hammer showed "
                          "%.0f ms after the press, with the server held for %.0f ms" %
                          (took * 1000, STALL * 1000))
        time.sleep(0.5)
        peak = session.loudest()
        if peak < 1000:
            raise Failure("the click's sound did not reach the server once it answered "
                          "(loudest sample %d)" % peak)
        end_quietly(game, "after the click")
    finally:
        game.kill()


def end_while_device_opens(session, program):
    game = e2e.start_playing(session.desktop, program)
    try:
        session.wait_device_closed()
        session.over_the_window()
        with session.server_held(STALL):
            session.pointer.click(timeout=STALL + 10)
            game.process.terminate()
        status, _, err = game.wait_exit(timeout=10)
        if status != 0:
            raise Failure("exit status %d when ended while the device opened" % status)
        e2e.check_quiet(err)
    finally:
        game.kill()


def listing_of(*folders):
    return {folder: privacy.listing(folder) for folder in folders}


def server_named_in_client_conf(session, program):
    """The session's server sits where no client looks by itself; the user's client.conf
    names it."""
    config = os.path.join(session.home, ".config", "pulse")
    os.makedirs(config)
    with open(os.path.join(config, "client.conf"), "w") as f:
        f.write("; the sound server of this desktop\ndefault-server = unix:%s\n" %
                session.sound.socket)
    before = listing_of(session.home, session.runtime)
    session.record()
    game = e2e.start_playing(session.desktop, program)
    try:
        session.over_the_window()
        for _ in range(3):
            session.pointer.click()
            time.sleep(0.2)
        end_quietly(game, "with the server named in client.conf")
    finally:
        game.kill()
    peak = session.loudest()
    print("      sound server named in client.conf: loudest sample %d of 32767" % peak)
    if peak < 1000:
        raise Failure("the sound did not reach the server named in client.conf")
    after = listing_of(session.home, session.runtime)
    if after != before:
        raise Failure("the home or runtime folder changed: %s" % ", ".join(sorted(
            set(sum(after.values(), [])) ^ set(sum(before.values(), [])))))


def measure(program, count):
    """Press-to-struck-hammer times with the device open and with it closed, `count` each."""
    with tempfile.TemporaryDirectory(prefix="mole-sound-") as workdir:
        session = Session(workdir)
        try:
            game = e2e.start_playing(session.desktop, program)
            try:
                cold, warm = [], []
                for _ in range(count):
                    session.wait_device_closed()
                    session.over_the_window()
                    cold.append(session.pointer.click())
                    time.sleep(0.3)
                    session.over_the_window()
                    warm.append(session.pointer.click())
                    time.sleep(0.3)
                end_quietly(game, "after the measured clicks")
            finally:
                game.kill()
        finally:
            session.close()
    for name, times in (("device closed", cold), ("device open", warm)):
        ms = sorted(t * 1000 for t in times)
        print("%-14s median %.1f ms, min %.1f ms, max %.1f ms (%d clicks)" % (
            name, statistics.median(ms), ms[0], ms[-1], len(ms)))


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(argv[1])
    for tool in ("Xvfb", "xdotool", "pulseaudio", "pactl", "parec"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return SKIP
    if "--measure" in argv:
        measure(program, int(argv[argv.index("--measure") + 1]))
        return 0
    cases = ((click_while_server_is_held, None), (end_while_device_opens, None),
             (server_named_in_client_conf, "elsewhere/native"))
    failures = 0
    for case, socket in cases:
        started = time.monotonic()
        try:
            with tempfile.TemporaryDirectory(prefix="mole-sound-") as workdir:
                if socket is not None:
                    socket = os.path.join(workdir, socket)
                    os.makedirs(os.path.dirname(socket))
                session = Session(workdir, server_socket=socket)
                try:
                    case(session, program)
                finally:
                    session.close()
            print("ok    %s (%.1f s)" % (case.__name__, time.monotonic() - started))
        except (Failure, privacy.Failure) as failure:
            failures += 1
            print("FAIL  %s: %s" % (case.__name__, failure))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
