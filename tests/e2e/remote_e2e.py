#!/usr/bin/env python3
"""The desktop program on a display without shared memory, as over `ssh -X`.

    remote_e2e.py PATH_TO_MOLE [SECONDS]

An Xvfb that listens on TCP and refuses MIT-SHM; the game reaches it through a proxy on
loopback that counts the bytes the game sends and reads its requests. While the moles play,
a tick must send only the rows of its cells that changed, as it does with shared memory.
Sending all twenty cells on every tick is 6.5 MB/s at twenty ticks a second, every one of
them a whole 64-row cell; the changed rows are about a third of that, in pieces of a cell.
Both the rate and the rows per picture request are checked, the second because a slow
machine ticks less often and so sends fewer bytes either way. Prints what it measured.
Exits 77 (skipped) when Xvfb, xdotool or import is missing.
"""

import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e  # noqa: E402
import xroot  # noqa: E402
from desktop_e2e import Failure, differing, wait_for  # noqa: E402

SKIP = 77
# The game never ticks more than twenty times a second: the changed rows stay near 2 MB/s,
# the whole cells are over this from twelve ticks a second on.
MOST_BYTES_PER_SECOND = 4_000_000
# Rows a PutImage of a cell carries on average: 64 when every cell goes whole.
MOST_ROWS_PER_CELL = 48
PUT_IMAGE = 72
CELL = 64


class Requests:
    """Reads an X client's byte stream as it passes: the connection setup, then requests,
    counting the rows of the PutImage requests no larger than a cell."""

    def __init__(self):
        self.buffer = bytearray()
        self.order = None  # "<" or ">" once the setup is read
        self.cell_puts = 0
        self.cell_rows = 0

    def feed(self, data):
        self.buffer += data
        if self.order is None:
            if len(self.buffer) < 12:
                return
            self.order = "<" if self.buffer[0] == ord("l") else ">"
            name, data_length = struct.unpack_from(self.order + "HH", self.buffer, 6)
            setup = 12 + (name + 3) // 4 * 4 + (data_length + 3) // 4 * 4
            if len(self.buffer) < setup:
                self.order = None
                return
            del self.buffer[:setup]
        pos = 0
        while pos + 8 <= len(self.buffer):
            length = struct.unpack_from(self.order + "H", self.buffer, pos + 2)[0] * 4
            if length == 0:  # BIG-REQUESTS: the length follows, in the next four bytes
                length = struct.unpack_from(self.order + "I", self.buffer, pos + 4)[0] * 4
            if length < 4 or pos + length > len(self.buffer):
                break
            if self.buffer[pos] == PUT_IMAGE and length >= 24:
                width, height = struct.unpack_from(self.order + "HH", self.buffer, pos + 12)
                if width <= CELL and height <= CELL:
                    self.cell_puts += 1
                    self.cell_rows += height
            pos += length
        del self.buffer[:pos]


class CountingProxy:
    """Listens on a display's TCP port on loopback and passes each connection on to `port`,
    counting the bytes clients send."""

    def __init__(self, port):
        self.target = port
        self.sent = 0
        self.requests = []
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # A display number nobody uses: X clients find display N at port 6000 + N.
        for number in range(150, 250):
            try:
                self.listener.bind(("127.0.0.1", 6000 + number))
                break
            except OSError:
                continue
        else:
            raise Failure("no free display port for the proxy")
        self.display = "127.0.0.1:%d" % number
        self.listener.listen(8)
        self.connections = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            self.connections += [client, server]
            requests = Requests()
            with self.lock:
                self.requests.append(requests)
            threading.Thread(target=self._pass, args=(client, server, requests),
                             daemon=True).start()
            threading.Thread(target=self._pass, args=(server, client, None),
                             daemon=True).start()

    def _pass(self, source, sink, requests):
        try:
            while True:
                data = source.recv(1 << 16)
                if not data:
                    break
                if requests is not None:
                    with self.lock:
                        self.sent += len(data)
                        requests.feed(data)
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def counts(self):
        """(bytes sent, PutImage requests of cells, their rows) so far."""
        with self.lock:
            return (self.sent, sum(r.cell_puts for r in self.requests),
                    sum(r.cell_rows for r in self.requests))

    def close(self):
        self.listener.close()
        for s in self.connections:
            s.close()


def measure(program, workdir, seconds):
    desktop = desktop_e2e.Desktop(workdir, options=("-listen", "tcp", "-extension", "MIT-SHM"))
    proxy = None
    game = None
    try:
        known = xroot.pattern(desktop.width, desktop.height)
        xroot.set_root_picture(desktop.display, desktop.width, desktop.height, known)
        proxy = CountingProxy(6000 + int(desktop.display.lstrip(":")))
        env = dict(desktop.env, DISPLAY=proxy.display)
        game = subprocess.Popen([program], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        intro = desktop.wait_window("緊急事態発生")
        desktop.press(intro, "Return")  # はい
        briefing = desktop.wait_window("ブリーフィング")
        desktop.press(briefing, "Return")
        desktop.wait_gone("ブリーフィング")
        wait_for(lambda: differing(desktop.screenshot(), known) > 500, "no holes or moles appear")
        before, started = proxy.counts(), time.monotonic()
        time.sleep(seconds)
        sent, puts, rows = (b - a for a, b in zip(before, proxy.counts()))
        elapsed = time.monotonic() - started
        if game.poll() is not None:
            raise Failure("the game ended during play: %s" % game.communicate()[1].strip())
        if not puts:
            raise Failure("no cell was sent in %.0f s of play" % seconds)
        return sent / elapsed, rows / puts, puts / elapsed
    finally:
        if game is not None and game.poll() is None:
            game.terminate()
            try:
                game.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                game.kill()
                game.communicate()
        if proxy is not None:
            proxy.close()
        desktop.close()


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: remote_e2e.py PATH_TO_MOLE [SECONDS]", file=sys.stderr)
        return 2
    for tool in ("Xvfb", "xdotool", "import"):
        if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode:
            print("skipped: %s is not installed" % tool)
            return SKIP
    seconds = float(argv[2]) if len(argv) == 3 else 5.0
    name = "playing over TCP without shared memory"
    with tempfile.TemporaryDirectory(prefix="mole-e2e-") as workdir:
        try:
            rate, rows, puts = measure(os.path.abspath(argv[1]), workdir, seconds)
        except Failure as failure:
            print("FAIL  %s: %s" % (name, failure))
            return 1
    passed = rate <= MOST_BYTES_PER_SECOND and rows <= MOST_ROWS_PER_CELL
    print("%s  %s: %.0f bytes/s sent (at most %d), %.0f cell pictures a second of %.1f rows "
          "each on average (at most %d)" % ("ok  " if passed else "FAIL", name, rate,
                                            MOST_BYTES_PER_SECOND, puts, rows,
                                            MOST_ROWS_PER_CELL))
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
