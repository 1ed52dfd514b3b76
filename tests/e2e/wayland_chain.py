#!/usr/bin/env python3
"""The game against a real Wayland desktop's Screenshot portal. A check to run by hand: ctest
does not run it, since it needs sway, xdg-desktop-portal with its wlr and gtk back ends,
PipeWire and grim, which the build does not install.

    wayland_chain.py PATH_TO_MOLE

Starts, as an unprivileged user (sway will not run as root; run as root, the script uses
`nobody`), a session of its own in a scratch folder: a session bus, PipeWire, and sway with
a headless output showing a known picture, then again with a second output left of it (the
portal's picture then shows both; the game covers the first). The bus starts the portal, as
on a desktop. The user's answer to the portal's permission question is given beforehand in
the permission store, as after answering it once. The game's first picture must equal what grim captures
(but for the emergency dialog), and the file the portal wrote must be gone. Exits 77 when a
tool is missing.
"""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_e2e import Failure, end_all, wait_for  # noqa: E402
from xroot import pattern  # noqa: E402
from monitors_e2e import differing, skipped  # noqa: E402
from portal_e2e import HEIGHT, WIDTH, take_rgb, write_png  # noqa: E402

SKIP = 77
TOOLS = ("sway", "swaybg", "grim", "pipewire", "dbus-daemon", "dbus-update-activation-environment",
         "gdbus", "convert", "/usr/libexec/xdg-desktop-portal",
         "/usr/libexec/xdg-desktop-portal-wlr", "/usr/libexec/xdg-desktop-portal-gtk")
# Where xdg-desktop-portal-wlr has grim write every screenshot.
HANDED = "/tmp/out.png"


class Session:
    def __init__(self, workdir):
        self.workdir = workdir
        self.width, self.height = WIDTH, HEIGHT
        self.user = None
        if os.getuid() == 0:
            self.user = pwd.getpwnam("nobody")
        self.home = self.folder("home")
        self.runtime = self.folder("runtime")
        os.chmod(self.runtime, 0o700)
        self.env = {"PATH": os.environ["PATH"], "HOME": self.home, "LANG": "C.UTF-8",
                    "XDG_RUNTIME_DIR": self.runtime, "XDG_CURRENT_DESKTOP": "sway",
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=%s/bus" % self.runtime}
        self.processes = []

    def folder(self, name):
        path = os.path.join(self.workdir, name)
        os.mkdir(path)
        self.own(path)
        return path

    def own(self, path):
        if self.user:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def start(self, *command, **extra):
        process = subprocess.Popen(list(command), env=dict(self.env, **extra), cwd=self.workdir,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   **self.as_user())
        self.processes.append(process)
        return process

    def run(self, *command, **extra):
        return subprocess.run(list(command), env=dict(self.env, **extra), cwd=self.workdir,
                              capture_output=True, text=True, timeout=30, **self.as_user())

    def as_user(self):
        if not self.user:
            return {}
        return {"user": self.user.pw_uid, "group": self.user.pw_gid, "extra_groups": []}

    def grim(self):
        path = os.path.join(self.home, "grim.png")
        # The first output, which the game covers.
        if self.run("grim", "-o", "HEADLESS-1", path).returncode:
            raise Failure("grim cannot capture the output")
        return take_rgb(path)

    def close(self):
        end_all(self.processes)


def check(program, workdir, outputs):
    session = Session(workdir)
    try:
        known = pattern(WIDTH, HEIGHT)
        picture = os.path.join(workdir, "desktop.png")
        write_png(picture, known)
        game_program = os.path.join(workdir, "mole")
        shutil.copy(program, game_program)
        config = os.path.join(workdir, "sway.conf")
        with open(config, "w") as f:
            # The second output lies left of the first, so the first one's part of a picture
            # of the whole desktop does not start at its corner.
            f.write("output HEADLESS-1 resolution %dx%d position %d,0 bg %s center\n"
                    "output HEADLESS-2 resolution 1024x768 position 0,0 bg #336699 solid_color\n"
                    "default_border none\n" % (WIDTH, HEIGHT, 1024 if outputs > 1 else 0, picture))
        for path in (picture, game_program, config):
            session.own(path)

        session.start("dbus-daemon", "--session", "--nofork",
                      "--address=" + session.env["DBUS_SESSION_BUS_ADDRESS"])
        wait_for(lambda: os.path.exists(os.path.join(session.runtime, "bus")), "no session bus")
        session.start("pipewire")
        session.start("sway", "-c", config, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                      WLR_LIBINPUT_NO_DEVICES="1", WLR_HEADLESS_OUTPUTS=str(outputs))
        wait_for(lambda: os.path.exists(os.path.join(session.runtime, "wayland-1")),
                 "sway did not start")
        session.env["WAYLAND_DISPLAY"] = "wayland-1"
        sockets = [n for n in os.listdir(session.runtime) if n.startswith("sway-ipc.")]
        shown = session.run("swaymsg", "-t", "get_outputs",
                            SWAYSOCK=os.path.join(session.runtime, sockets[0])).stdout
        if shown.count('"name": "HEADLESS-') != outputs:
            raise Failure("sway does not have %d outputs: %s" % (outputs, shown[:300]))
        # As a desktop's start-up does, so that the portal the bus starts finds the compositor.
        session.run("dbus-update-activation-environment", "WAYLAND_DISPLAY",
                    "XDG_CURRENT_DESKTOP")
        before = wait_for(lambda: (lambda s: s if s == known else None)(session.grim()),
                          "sway does not show the picture", 20)
        granted = session.run(
            "gdbus", "call", "--session", "--dest", "org.freedesktop.impl.portal.PermissionStore",
            "--object-path", "/org/freedesktop/impl/portal/PermissionStore", "--method",
            "org.freedesktop.impl.portal.PermissionStore.SetPermission", "screenshot", "true",
            "screenshot", "", "['yes']")
        if granted.returncode:
            raise Failure("the permission store: %s" % granted.stderr.strip())
        # On a desktop the portal runs from the session's start; here it starts now.
        wait_for(lambda: "org.freedesktop.portal.Screenshot" in session.run(
            "gdbus", "introspect", "--session", "--dest", "org.freedesktop.portal.Desktop",
            "--object-path", "/org/freedesktop/portal/desktop").stdout,
            "no Screenshot portal on the bus", 30)
        if os.path.exists(HANDED):
            os.unlink(HANDED)

        game = subprocess.Popen([game_program], env=session.env, cwd=workdir,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                **session.as_user())
        try:
            shot = wait_for(lambda: (lambda s: s if differing(session, s, before)[0] else None)(
                session.grim()), "no emergency dialog", 20)
            time.sleep(0.5)
            shot = session.grim()
        finally:
            game.terminate()
            _, err = game.communicate(timeout=15)
        count, box = differing(session, shot, before)
        print("the game's picture differs from grim's in %d pixels, all in %s" % (count, box))
        if box[2] > WIDTH // 2 or box[3] > HEIGHT // 2:
            raise Failure("more than the dialog differs from what grim captured")
        lines = [line for line in err.splitlines() if line.strip()]
        if lines:
            raise Failure("the game printed: %s" % lines)
        if os.path.exists(HANDED):
            raise Failure("the portal's file %s is still there" % HANDED)
    finally:
        session.close()


def main(argv):
    if len(argv) != 2:
        print("usage: wayland_chain.py PATH_TO_MOLE", file=sys.stderr)
        return 2
    if skipped(TOOLS):
        return SKIP
    failures = 0
    for outputs in (1, 2):
        name = "%d output%s" % (outputs, "s" if outputs > 1 else "")
        workdir = tempfile.mkdtemp(prefix="mole-wayland-")
        os.chmod(workdir, 0o755)
        try:
            check(os.path.abspath(argv[1]), workdir, outputs)
            print("ok    %s: the game's first picture is what grim captures" % name)
        except Failure as failure:
            failures += 1
            print("FAIL  %s: %s" % (name, failure))
        finally:
            shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
