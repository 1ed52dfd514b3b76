#!/usr/bin/env python3
"""The desktop program leaves no trace: whole sessions under strace -f.

    privacy.py PATH_TO_MOLE [--keep-traces DIR]

Two sessions, each on an Xvfb of its own with a known picture on the root window, a home
folder never used before and nothing else of the user's:
- bare: no session bus, no runtime folder, no sound server (a bare X session, ssh -X, a
  kiosk). Where dbus-launch is installed, as on most desktops, a library could have a bus
  launched here, with its daemons.
- desktop: a session bus with accessibility running, a runtime folder, and a PulseAudio
  server with a silent output whose monitor is recorded.
In each the game runs under strace following every process it starts; the mission is
accepted, strikes are made and the nuke is chosen. Then:
- nothing in the file system was created, opened for writing, removed, renamed, linked,
  truncated or had its mode or owner changed; character devices (the null and random
  devices, sound cards) and anonymous memory are not files and may be opened read-write;
- every process and thread the game started has ended with it;
- every socket is local, none is bound or listens, and each connection goes to the X
  server, the sound server or the session bus (and the accessibility bus it names);
- the root window's pixels and properties are exactly as before; the home folder and the
  runtime folder hold exactly what they held before;
- the game printed nothing and exited 0;
- on the desktop, the strikes' sound reached the sound server.
Exits 77 (skipped) when strace, Xvfb, xdotool, import or xprop is missing.
"""

import array
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e as e2e  # noqa: E402
import xroot  # noqa: E402

SKIP = 77

WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")
OPENS = ("open", "openat", "openat2", "creat")
CHANGES = ("truncate", "ftruncate", "rename", "renameat", "renameat2", "unlink", "unlinkat",
           "rmdir", "mkdir", "mkdirat", "mknod", "mknodat", "link", "linkat", "symlink",
           "symlinkat", "chmod", "fchmod", "fchmodat", "chown", "fchown", "fchownat", "lchown")
STARTS = ("clone", "clone3", "fork", "vfork")
TRACED = ",".join(OPENS + CHANGES + STARTS + ("execve", "socket", "connect", "bind", "listen"))

# One traced call: "PID name(args) = result"; strace -f prefixes every line with the pid.
CALL = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|\?)(.*)$")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
# With -y, strace names the file behind a descriptor: fchmod(9</home/u/x>, 0600).
DESCRIPTOR = re.compile(r"^\d+<([^>]*)>")
SOCKET_PATH = re.compile(r'sun_path=@?"((?:[^"\\]|\\.)*)"')
X_SOCKET = re.compile(r"^/tmp/\.X11-unix/X\d+$")


class Failure(Exception):
    pass


def is_file_system_object(path):
    """Whether a path names something kept in the file system: a file, a folder, a link, a
    socket or a pipe, or something that was there and is gone. Character devices are not,
    and neither is anonymous memory (memfd)."""
    if not path.startswith("/") or path.startswith("/memfd:"):
        return False
    try:
        return not stat.S_ISCHR(os.stat(path).st_mode)
    except OSError:
        return True  # made and removed again, or never there


def changed_path(name, args):
    """The path a call that changes the file system acts on."""
    if name in ("ftruncate", "fchmod", "fchown"):
        m = DESCRIPTOR.match(args)
        return m.group(1) if m else "?"
    paths = QUOTED.findall(args)
    if not paths:
        return "?"
    # link, symlink, rename: the new entry is the last path named.
    return paths[-1]


def check_trace(lines, allowed_sockets):
    """The findings that break the rules, the ids of every process and thread seen, and a
    summary of what was seen."""
    bad, ids = [], set()
    seen = {"connections": [], "sockets": [], "devices opened read-write": []}
    for line in lines:
        m = CALL.match(line.strip())
        if not m:
            continue
        pid, name, args, result, _rest = m.groups()
        ids.add(int(pid))
        ok = result != "?" and int(result) >= 0
        if not ok:
            continue  # an attempt that did nothing
        if name in STARTS:
            ids.add(int(result))
        elif name in OPENS:
            if name != "creat" and not any(flag in args for flag in WRITE_FLAGS):
                continue
            path = (QUOTED.findall(args) or ["?"])[0]
            if is_file_system_object(path):
                bad.append("opened for writing: " + line.strip())
            else:
                seen["devices opened read-write"].append(path)
        elif name in CHANGES:
            path = changed_path(name, args)
            if is_file_system_object(path) or path == "?":
                bad.append("changed the file system: " + line.strip())
        elif name == "socket":
            family = args.split(",")[0].strip()
            seen["sockets"].append(family)
            if family not in ("AF_UNIX", "AF_LOCAL"):
                bad.append("a socket that is not local: " + line.strip())
        elif name == "connect":
            m = SOCKET_PATH.search(args)
            path = m.group(1) if m else None
            kind = None
            if path is not None and X_SOCKET.match(path):
                kind = "X server"
            elif path is not None:
                kind = allowed_sockets.get(path)
            seen["connections"].append("%s (%s)" % (path or args, kind or "NOT ALLOWED"))
            if kind is None:
                bad.append("connected elsewhere: " + line.strip())
        elif name in ("bind", "listen"):
            bad.append("%s: %s" % ("listens" if name == "listen" else "bound a socket",
                                   line.strip()))
    return bad, ids, seen


def check_the_checker():
    """Each kind of breach, in strace's own spelling, must be caught; the allowed calls not."""
    allowed_sockets = {"/run/user/1000/pulse/native": "sound server"}
    breaches = [
        '7 openat(AT_FDCWD, "/root/.cache/x", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 4</root/.cache/x>',
        '7 openat(AT_FDCWD, "/tmp/log", O_RDWR|O_APPEND) = 4</tmp/log>',
        '7 openat(AT_FDCWD, "/dev/shm/pulse-shm-1", O_RDWR|O_CREAT|O_EXCL, 0400) = 4',
        '7 creat("/tmp/y", 0644) = 4',
        '7 mkdir("/root/.config/pulse", 0700) = 0',
        '7 symlink("/tmp/pulse-x", "/root/.config/pulse/abc-runtime") = 0',
        '7 fchmod(9</root/.cache/at-spi>, 0700) = 0',
        '7 ftruncate(9</root/notes.txt>, 0) = 0',
        '7 unlink("/root/notes.txt") = 0',
        '7 rename("/tmp/a", "/tmp/b") = 0',
        '7 socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) = 5',
        '7 socket(AF_NETLINK, SOCK_RAW|SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT) = 5',
        '7 connect(5<socket:[1]>, {sa_family=AF_UNIX, sun_path="/run/user/0/bus"}, 110) = 0',
        '7 connect(5<socket:[1]>, {sa_family=AF_INET, sin_port=htons(53), '
        'sin_addr=inet_addr("1.1.1.1")}, 16) = 0',
        '7 bind(5<socket:[1]>, {sa_family=AF_UNIX, sun_path="/tmp/s"}, 110) = 0',
        '7 listen(5<socket:[1]>, 5) = 0',
    ]
    allowed = [
        '7 openat(AT_FDCWD, "/usr/share/fonts/x.ttf", O_RDONLY|O_CLOEXEC) = 3</usr/share/x.ttf>',
        '7 openat(AT_FDCWD, "/root/.cache/x", O_WRONLY|O_CREAT, 0666) = -1 EACCES (Permission '
        'denied)',
        '7 mkdir("/dev", 0700) = -1 EEXIST (File exists)',
        '7 openat(AT_FDCWD, "/dev/null", O_RDWR) = 9</dev/null>',
        '7 openat(AT_FDCWD, "/dev/urandom", O_RDWR|O_CREAT|O_NOCTTY|O_CLOEXEC, 0600) = 9',
        '7 ftruncate(7</memfd:pulseaudio (deleted)>, 67108864) = 0',
        '7 socket(AF_UNIX, SOCK_STREAM|SOCK_CLOEXEC, 0) = 3',
        '7 connect(3<socket:[2]>, {sa_family=AF_UNIX, sun_path=@"/tmp/.X11-unix/X5"}, 20) = 0',
        '7 connect(8<socket:[3]>, {sa_family=AF_UNIX, sun_path="/run/user/1000/pulse/native"}, '
        '110) = 0',
        '7 connect(8<socket:[3]>, {sa_family=AF_UNIX, sun_path="/run/pulse/native"}, 110) = -1 '
        'ENOENT (No such file or directory)',
    ]
    for line in breaches:
        if len(check_trace([line], allowed_sockets)[0]) != 1:
            raise Failure("the trace check misses: " + line)
    for line in allowed:
        found = check_trace([line], allowed_sockets)[0]
        if found:
            raise Failure("the trace check wrongly rejects: " + line)
    started = check_trace(['7 clone(child_stack=NULL, flags=CLONE_VM) = 12'], {})[1]
    if started != {7, 12}:
        raise Failure("the trace check misses a started process")


def listing(folder):
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.join(root, n) for n in dirs + files]
    return sorted(found)


def root_properties(desktop):
    return desktop.run("xprop", "-root")


def alive(ids):
    return sorted(i for i in ids if os.path.exists("/proc/%d" % i))


def end_left_behind(trace_path):
    """After a failed session: ends whatever the game started that still runs."""
    try:
        with open(trace_path) as f:
            ids = check_trace(f.readlines(), {})[1]
    except OSError:
        return
    for i in alive(ids):
        try:
            os.kill(i, signal.SIGKILL)
        except OSError:
            pass


class SessionBus:
    """A private session bus, as a desktop session has one, with accessibility running on
    it before the game starts (a desktop starts it at login)."""

    def __init__(self, runtime, env):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             "--address=unix:path=%s/bus" % runtime],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            start_new_session=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise Failure("the session bus did not start")
        self.path = "%s/bus" % runtime
        env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            env=env, capture_output=True, text=True, timeout=30)
        m = re.search(r"unix:path=([^,\s]+)", reply.stdout)
        self.accessibility = m.group(1) if m else None

    def close(self):
        # The bus and what it started for the session (the accessibility bus and registry).
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.process.wait(timeout=10)


class SoundServer:
    """PulseAudio with one silent output, recorded through its monitor. Its socket is where
    clients look by themselves, or `socket`."""

    def __init__(self, runtime, home, env, recording, socket=None):
        self.env = dict(env, HOME=home, XDG_RUNTIME_DIR=runtime)
        protocol = "module-native-protocol-unix"
        if socket is not None:
            protocol += " socket=" + socket
            self.env["PULSE_SERVER"] = "unix:" + socket
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr", "--log-level=error",
             "-L", "module-null-sink sink_name=game", "-L", protocol],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.socket = socket or os.path.join(runtime, "pulse", "native")
        deadline = time.monotonic() + 30
        while not os.path.exists(self.socket):
            if time.monotonic() > deadline or self.server.poll() is not None:
                raise Failure("the sound server did not start")
            time.sleep(0.05)
        self.recorder = None
        if recording is not None:
            self.record(recording)

    def record(self, recording):
        """Records from now on into `recording`."""
        self.recording = recording
        self.recorder = subprocess.Popen(
            ["parec", "-d", "game.monitor", "--format=s16le", "--channels=1", "--rate=22050",
             "--latency-msec=50",
             recording], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def playing(self):
        """How many streams play into the server now (the recorder's is not one)."""
        out = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=self.env,
                             capture_output=True, text=True, timeout=30).stdout
        return len(out.splitlines())

    def peak(self):
        self.recorder.terminate()
        self.recorder.wait(timeout=10)
        samples = array.array("h")
        with open(self.recording, "rb") as f:
            data = f.read()
        samples.frombytes(data[:len(data) // 2 * 2])
        return max((abs(s) for s in samples), default=0)

    def close(self):
        if self.recorder is not None and self.recorder.poll() is None:
            self.recorder.kill()
            self.recorder.wait()
        self.server.terminate()
        self.server.wait(timeout=10)


def play(desktop, env, program, trace_path):
    """A session of the game under strace: accepted, a few strikes, the nuke. Returns what
    it printed."""
    game = subprocess.Popen(
        ["strace", "-f", "-qq", "-y", "-s", "256", "-e", "trace=" + TRACED, "-o", trace_path,
         program],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        intro = desktop.wait_window("緊急事態発生", timeout=60)
        desktop.press(intro, "Return")  # はい
        briefing = desktop.wait_window("ブリーフィング")
        desktop.press(briefing, "Return")
        desktop.wait_gone("ブリーフィング")
        time.sleep(1.0)
        # Strikes all over the screen: swing sounds, perhaps a hit.
        for x, y in ((100, 100), (640, 400), (1200, 700), (300, 650), (900, 150)):
            desktop.run("xdotool", "mousemove", str(x), str(y), "click", "1")
            time.sleep(0.15)
        desktop.run("xdotool", "mousemove", "20", "20", "click", "3")
        nuke = desktop.wait_window("禁断の選択")
        desktop.press(nuke, "Return")  # はい
        ending = desktop.wait_window("悲劇的結末")
        desktop.press(ending, "Return")
        try:
            out, err = game.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("the game, or something it started, did not end after the nuke")
        if game.returncode != 0:
            raise Failure("exit status %d" % game.returncode)
        return out + err
    finally:
        if game.poll() is None:
            game.kill()
            game.communicate()


def session(name, program, keep):
    """One session from a fresh start; raises Failure on the first broken rule."""
    known = xroot.pattern(e2e.WIDTH, e2e.HEIGHT)
    with tempfile.TemporaryDirectory(prefix="mole-privacy-") as workdir:
        home = os.path.join(workdir, "home")
        runtime = os.path.join(workdir, "runtime")
        os.mkdir(home)
        desktop = e2e.Desktop(workdir)
        bus = sound = None
        trace_path = os.path.join(keep or workdir, "trace-%s" % name)
        try:
            # Only what a session of that kind has: none of the caller's settings.
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": desktop.display,
                   "HOME": home, "LANG": "C.UTF-8"}
            env.update((k, v) for k, v in os.environ.items()
                       if k.startswith(("ASAN_", "UBSAN_", "LSAN_")))
            allowed = {}
            if name == "desktop":
                os.mkdir(runtime, 0o700)
                env["XDG_RUNTIME_DIR"] = runtime
                bus = SessionBus(runtime, env)
                env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
                allowed[bus.path] = "session bus"
                if bus.accessibility:
                    allowed[bus.accessibility] = "accessibility bus"
                if shutil.which("pulseaudio") and shutil.which("parec"):
                    sound = SoundServer(runtime, os.path.join(workdir, "server-home"), env,
                                        os.path.join(workdir, "sound.raw"))
                    allowed[sound.socket] = "sound server"
                else:
                    print("      (no PulseAudio here: the desktop session runs without sound)")
            xroot.set_root_picture(desktop.display, e2e.WIDTH, e2e.HEIGHT, known)
            before = desktop.screenshot()
            if before != known:
                raise Failure("the known picture did not reach the root window")
            properties = root_properties(desktop)
            folders = {"home": listing(home),
                       "runtime": listing(runtime) if os.path.isdir(runtime) else []}

            printed = play(desktop, env, program, trace_path)
            with open(trace_path) as f:
                lines = f.readlines()
            bad, ids, seen = check_trace(lines, allowed)
            for what, items in seen.items():
                counted = {}
                for item in items:
                    counted[item] = counted.get(item, 0) + 1
                print("      %s: %s" % (what, ", ".join(
                    "%s x%d" % (k, v) if v > 1 else k for k, v in sorted(counted.items()))
                    or "none"))
            if bad:
                raise Failure("\n  ".join(["%d breaches:" % len(bad)] + bad[:20]))
            left = alive(ids)
            if left:
                raise Failure("still running after the game: %s" % ", ".join(
                    open("/proc/%d/comm" % i).read().strip() for i in left[:10]))
            if printed.strip():
                raise Failure("the game printed: " + printed.strip())
            after = desktop.screenshot()
            if after != before:
                raise Failure("the root window changed: %d pixels differ" %
                              e2e.differing(before, after))
            if root_properties(desktop) != properties:
                raise Failure("the root window's properties changed")
            for folder, entries in folders.items():
                now = listing(home if folder == "home" else runtime) \
                    if folder == "home" or os.path.isdir(runtime) else []
                if now != entries:
                    raise Failure("the %s folder changed: %s" % (
                        folder, ", ".join(sorted(set(now) ^ set(entries)))))
            if sound is not None:
                peak = sound.peak()
                print("      sound server: loudest sample %d of 32767" % peak)
                if peak < 1000:
                    raise Failure("the strikes' sound did not reach the sound server")
            print("      %d traced calls, %d processes and threads" % (len(lines), len(ids)))
        except BaseException:
            end_left_behind(trace_path)
            raise
        finally:
            if sound is not None:
                sound.close()
            if bus is not None:
                bus.close()
            desktop.close()


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(argv[1])
    keep = os.path.abspath(argv[argv.index("--keep-traces") + 1]) \
        if "--keep-traces" in argv else None
    for tool in ("strace", "Xvfb", "xdotool", "import", "xprop", "dbus-daemon", "dbus-send"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return SKIP
    try:
        check_the_checker()
    except Failure as failure:
        print("FAIL  %s" % failure)
        return 1
    failures = 0
    for name in ("bare", "desktop"):
        started = time.monotonic()
        try:
            session(name, program, keep)
            print("ok    %s session (%.1f s)" % (name, time.monotonic() - started))
        except (Failure, e2e.Failure) as failure:
            failures += 1
            print("FAIL  %s session: %s" % (name, failure))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
