#!/usr/bin/env python3
"""mole.exe played through whole missions under Wine, on a virtual X display.

    wine_mission.py MOLE_EXE PROBE_EXE WINE_PREFIX

The probe (probe.cpp) runs beside the game in the same Wine session: it finds the moles in
the pixels on the screen, strikes them with real clicks, and reads every message box's
caption, text and buttons back from the box itself. This script says what to do and checks
what comes back: every dialog in its order with its exact text, both reports with numbers
that agree with the play, exit code 0; a close request while a dialog is open; a dialog
showing Japanese glyphs rather than empty boxes; and a run at 192 DPI in which the window
still covers exactly the screen and shows the desktop 1:1.
Exits 77 (skipped) when Xvfb or Wine is missing.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
import desktop_e2e as e2e  # noqa: E402
import xroot  # noqa: E402

SKIP = 77
WIDTH, HEIGHT = e2e.WIDTH, e2e.HEIGHT
Failure = e2e.Failure

INTRO = ("緊急事態発生", ["yes", "no"],
         "再び、残念なことをお伝えしなければなりません。"
         "\n一度はデスクトップから撃退された’奴ら’ですが"
         "\nどうやら前回の予告通り、まだ諦めていない様子。"
         "\n調査員の報告によると、なんでも"
         "\n「ヌルボッゾ」と叫びまくっている模様です。"
         "\n\nあなた自ら、出動しますか？")
BRIEFING = ("ブリーフィング", ["ok"],
            "御馴染みの武器を用意しましたので"
            "\n左クリックで存分に応戦してください。"
            "\n\n尚、今回より、攻撃命中地点をクリアーにする"
            "\n自動回復システムを採用しています。"
            "\n荒廃した場所での使用が特に有効ですので"
            "\nなるべく広範囲に渡って攻撃するのが"
            "\n良いかと存じます。"
            "\n\nまた、時間に余裕がなくなってくれば"
            "\nお勧めはしませんが、ブラックケースを"
            "\n例によって右クリックで・・・"
            "\n\n以上\n\n任務遂行せよ！")
DECLINE = ("戦術的撤退", ["ok"], "こちらで何とか対処します。\nが、彼ら何か寂しそうですね・・・・")
NUKE_QUESTION = ("禁断の選択", ["yes", "no"], "核を使いますか？")
ANALYSIS = ("お疲れさまです。", ["yes", "no"],
            "モグラの一行はそうして撤退していきましたが・・・"
            "\nその内必ずや、戻って来るかどうかは・・・"
            "\nあなた次第です・・・よね？"
            "\n\nさて、これから戦績データを分析します。"
            "\n下記の★「はい」★を押すと詳細データを表示します。"
            "\nお使いのPCによっては多少時間がかかりますが"
            "\nバグではありませんので、安心してお待ち下さい。"
            "\n詳細データ演算処理にストレスを感じるのであれば"
            "\n★「いいえ」★を押すと簡単なデータを即時に表示します。")
FINAL = ("任務完了！", ["ok"], "以上で終了です。")
LEADER_CAPTION = "もぐらのリーダー"
REPORT_CAPTION = "結果報告"


def leader_text(misses):
    for limit, first, second in (
            (699, "やれやれ、今回はこのへんにしておいてやろう。", "\n野郎ども、引き上げるぞ。"),
            (499, "ふん、今回はこのへんにしておいてやろう。", "\n野郎ども、引き上げるぞ。"),
            (299, "今回はこのへんにしておいてやろう。", "\n野郎ども、引き上げるぞ。"),
            (199, "こ、今回はこのへんにしておいてやろう。", "\nや、野郎ども、ひ、引き上げるぞ。")):
        if misses > limit:
            return first + second
    return "こ、こ、今回はこのへんにしておいてやろう。\nや、や、野郎ども、ひ、ひ、ひ、引き上げるぞ。"


def escapes_line(escapes):
    if escapes == 1000000:
        return "\n\nさて、あなたがモグラを逃した数  百万以上 (^^;"
    return "\n\nあなたがモグラを逃した数 %d " % escapes


RATE = r"(-?)(\d+)\.(\d\d)"


def rate_value(sign, whole, fraction):
    value = int(whole) * 100 + int(fraction)
    return -value if sign else value


def rate_text(value):
    return "%s%d.%02d" % ("-" if value < 0 else "", abs(value) // 100, abs(value) % 100)


def truncate(a, b):
    """a / b truncated toward zero, as the game divides."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def score(escapes, hit_whole, defence_whole, recovery_whole):
    t0 = (1000 - escapes) * 100
    t1 = t0 - (100 - hit_whole) * truncate(t0, 100)
    t2 = t1 - (100 - defence_whole) * truncate(t1, 100)
    t3 = t2 + truncate(t2, 100) * recovery_whole
    return None if t3 < 0 or escapes > 1000 else truncate(t3, 100)


def check_detailed_report(text, swings):
    """The report's numbers must agree with the play and with each other; returns escapes."""
    m = re.fullmatch("おまたせしました\n\nあなたがモグラを逃した数 (\\d+) "
                     "\n\n攻撃命中率  " + RATE + " %"
                     "\n\nデスクトップ総合荒廃率　" + RATE + " %　"
                     "\n\nリカヴァリー率　" + RATE + " %　"
                     "\n\nデスクトップ防衛率　" + RATE + " %　"
                     "\n\nPCの環境によって違いはありますが\nこの環境での点数をあえて表すと"
                     "\n\n(?:              (\\d+) 点です　|残念ながら点数には出来ません)", text)
    if not m:
        raise Failure("the detailed report does not read as it should: %r" % text)
    escapes = int(m.group(1))
    hit = rate_value(*m.group(2, 3, 4))
    devastation = rate_value(*m.group(5, 6, 7))
    recovery = rate_value(*m.group(8, 9, 10))
    defence = rate_value(*m.group(11, 12, 13))
    if hit != 1000000 // swings:
        raise Failure("hit rate %s for 100 hits in %d swings" % (rate_text(hit), swings))
    if not (0 <= devastation <= 10000 and 0 <= defence <= 10000):
        raise Failure("rates out of range: devastation %d, defence %d" % (devastation, defence))
    if recovery != devastation + defence - 10000:
        raise Failure("recovery %d is not devastation %d + defence %d - 10000" %
                      (recovery, devastation, defence))
    expected_score = score(escapes, truncate(hit, 100), truncate(defence, 100),
                           truncate(recovery, 100))
    shown = int(m.group(14)) if m.group(14) else None
    if shown != expected_score:
        raise Failure("score %s where the report's own numbers give %s" % (shown, expected_score))
    print("      detailed report: %d escapes, hit %s, devastation %s, recovery %s, defence %s, "
          "score %s" % (escapes, rate_text(hit), rate_text(devastation), rate_text(recovery),
                        rate_text(defence), shown))
    return escapes


def check_simple_report(text, swings):
    m = re.fullmatch("簡単に報告します\n\nあなたがモグラを逃した数 (\\d+) \n\n空振りは (\\d+) 回でした。",
                     text)
    if not m:
        raise Failure("the simple report does not read as it should: %r" % text)
    escapes, whiffs = int(m.group(1)), int(m.group(2))
    if whiffs != swings - 100:
        raise Failure("%d whiffs reported for %d clicks and 100 hits" % (whiffs, swings))
    print("      simple report: %d escapes, %d whiffs" % (escapes, whiffs))
    return escapes


def ink_shapes(rgb, width, rect):
    """The first line of dark text inside rect (x0, y0, x1, y1) of an RGB picture, cut into
    blobs at blank columns; returns each blob's ink pattern."""
    x0, y0, x1, y1 = rect

    def ink(x, y):
        i = (y * width + x) * 3
        return rgb[i] + rgb[i + 1] + rgb[i + 2] < 384

    rows = [y for y in range(y0, y1) if any(ink(x, y) for x in range(x0, x1))]
    if not rows:
        return []
    top = bottom = rows[0]
    while bottom + 1 in rows:
        bottom += 1
    shapes, current = [], []
    for x in range(x0, x1 + 1):
        column = tuple(ink(x, y) for y in range(top, bottom + 1)) if x < x1 else ()
        if any(column):
            current.append(column)
        elif current:
            shapes.append(tuple(current))
            current = []
    return shapes


def shows_glyphs(rgb, width, rect):
    """Missing glyphs are drawn as one and the same box; real ones differ from each other."""
    shapes = ink_shapes(rgb, width, rect)
    return len(shapes) >= 8 and len(set(shapes)) * 2 >= len(shapes), shapes


def check_the_glyph_check():
    """A line of identical hollow boxes, as a font without Japanese draws it, must fail."""
    width, height = 200, 30
    rgb = bytearray(b"\xf0" * width * height * 3)
    for n in range(12):
        for y in range(5, 20):
            for x in range(10 + 15 * n, 22 + 15 * n):
                if y in (5, 19) or x in (10 + 15 * n, 21 + 15 * n):
                    i = (y * width + x) * 3
                    rgb[i:i + 3] = b"\0\0\0"
    ok, _ = shows_glyphs(rgb, width, (0, 0, width, height))
    if ok:
        raise Failure("the glyph check takes a row of empty boxes for text")


class Wine:
    def __init__(self, desktop, mole, probe, prefix):
        self.desktop, self.mole, self.probe, self.prefix = desktop, mole, probe, prefix
        self.run_script = os.path.join(here, "wine-run")

    def windows_path(self, path):
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def regedit(self, lines):
        with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False) as f:
            f.write("\r\n".join(["Windows Registry Editor Version 5.00", ""] + lines) + "\r\n")
        try:
            subprocess.run([self.run_script, self.prefix, "regedit.exe", "/S",
                            self.windows_path(f.name)], env=self.desktop.env, timeout=120,
                           check=True, capture_output=True)
        finally:
            os.unlink(f.name)

    def mission(self, steps, on_hold=None, timeout=300):
        """Runs the probe's mission with these steps; returns its events."""
        process = subprocess.Popen(
            [self.run_script, self.prefix, self.probe, "mission", self.windows_path(self.mole)] +
            steps, env=self.desktop.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True, encoding="utf-8")
        watchdog = threading.Timer(timeout, process.kill)
        watchdog.start()
        events = []
        try:
            for line in process.stdout:
                line = line.strip()
                if not line.startswith("{"):
                    continue
                event = json.loads(line)
                events.append(event)
                if event["event"] == "hold":
                    if on_hold:
                        on_hold(event["name"], events)
                    process.stdin.write("\n")
                    process.stdin.flush()
            process.wait(timeout=30)
        finally:
            watchdog.cancel()
            if process.poll() is None:
                process.kill()
                process.wait()
        if not watchdog.is_alive() and process.returncode not in (0, 1) and not events:
            raise Failure("the probe did not run (exit %s)" % process.returncode)
        for event in events:
            if event["event"] == "error":
                raise Failure("probe: " + event["what"])
        return events


def dialogs(events):
    return [e for e in events if e["event"] == "dialog"]


def expect_dialogs(events, expected):
    """expected: (caption, buttons, text or a check function) per dialog, in order."""
    shown = dialogs(events)
    captions = [d.get("caption") for d in shown]
    if captions != [e[0] for e in expected]:
        raise Failure("dialogs %s, expected %s" % (captions, [e[0] for e in expected]))
    for dialog, (caption, buttons, text) in zip(shown, expected):
        if buttons is not None and dialog["buttons"] != buttons:
            raise Failure("%s has buttons %s, expected %s" % (caption, dialog["buttons"], buttons))
        if not dialog["owned"]:
            raise Failure("%s is not owned by the game's window" % caption)
        if callable(text):
            text(dialog["text"])
        elif dialog["text"] != text:
            raise Failure("%s reads %r, expected %r" % (caption, dialog["text"], text))
    if shown and not shown[0]["topmost"]:
        raise Failure("%s is not topmost" % shown[0]["caption"])


def expect_exit(events):
    ends = [e for e in events if e["event"] == "exit"]
    if not ends or not ends[0]["ended"]:
        raise Failure("mole.exe did not end")
    if ends[0]["code"] != 0:
        raise Failure("mole.exe ended with exit code %d" % ends[0]["code"])


def expect_window(events, width, height):
    window = next((e for e in events if e["event"] == "window"), None)
    if not window or not window["found"]:
        raise Failure("no window of class mole")
    if window["screen"] != [width, height] or window["rect"] != [0, 0, width, height]:
        raise Failure("window %s on a screen of %s, expected exactly %dx%d" %
                      (window["rect"], window["screen"], width, height))
    if not (window["popup"] and not window["caption"] and window["topmost"] and
            window["toolwindow"]):
        raise Failure("the window is not a borderless topmost tool popup: %s" % window)
    return window


def expect_leader(said, escapes, swings):
    """The leader's words follow the misses: escapes plus whiffs."""
    expected = leader_text(escapes + swings - 100)
    if said != expected:
        raise Failure("the leader says %r, expected %r" % (said, expected))


def clicks(events):
    plays = [e for e in events if e["event"] == "play"]
    return plays[-1]["total_clicks"] if plays else 0


def intro_looks_right(wine, known, dialog_events):
    """With the emergency dialog open: around it, the desktop as it was, pixel for pixel;
    inside it, Japanese glyphs."""
    shot = wine.desktop.screenshot()
    box = dialog_events[-1]["rect"]
    outside = e2e.differing(shot, known, outside=(box[0], box[1], box[2] - box[0],
                                                   box[3] - box[1]))
    if outside:
        raise Failure("%d pixels around the emergency dialog differ from the desktop" % outside)
    ok, shapes = shows_glyphs(shot, WIDTH, dialog_events[-1]["text_rect"])
    if not ok:
        raise Failure("the emergency dialog shows no Japanese glyphs (%d shapes, %d different)" %
                      (len(shapes), len(set(shapes))))
    print("      intro: the desktop around it is unchanged; its first line has %d shapes, %d "
          "different" % (len(shapes), len(set(shapes))))


RAISED_HAMMER, STRUCK_HAMMER = (32, 32, 6, 16), (32, 32, 29, 3)


def detailed_mission(wine, known):
    """Yes, OK, play with a look at the cursor and a nuke question answered No, then the
    hundredth hit, the leader, Yes to the analysis: the detailed report, and the end."""

    def on_hold(name, events):
        cursor = xroot.cursor_shape(wine.desktop.display)
        if name == INTRO[0]:
            intro_looks_right(wine, known, dialogs(events))
        elif name in ("cursor", "released") and cursor != RAISED_HAMMER:
            raise Failure("%s: cursor %s, expected the raised hammer" % (name, cursor))
        elif name == "pressed" and cursor != STRUCK_HAMMER:
            raise Failure("button down: cursor %s, expected the struck hammer" % (cursor,))
        elif name == NUKE_QUESTION[0]:
            paused = wine.desktop.screenshot()
            time.sleep(0.3)
            if e2e.differing(paused, wine.desktop.screenshot()):
                raise Failure("the moles move while the nuke question is open")
        elif name == ANALYSIS[0] and events[-1]["moles_visible"]:
            raise Failure("%d moles still show behind the analysis question" %
                          events[-1]["moles_visible"])

    events = wine.mission(["window", "answer:yes:hold", "answer:ok", "play:15", "hold:cursor",
                           "press", "hold:pressed", "release", "hold:released", "rclick",
                           "answer:no:hold", "play", "answer:ok", "answer:yes:hold", "answer:ok",
                           "answer:ok", "exit"], on_hold)
    expect_window(events, WIDTH, HEIGHT)
    swings = clicks(events)
    escapes = {}

    def report(text):
        escapes["n"] = check_detailed_report(text, swings)

    state = {}

    def leader(text):
        state["leader"] = text

    expect_dialogs(events, [INTRO, BRIEFING, NUKE_QUESTION, (LEADER_CAPTION, ["ok"], leader),
                            ANALYSIS, (REPORT_CAPTION, ["ok"], report), FINAL])
    expect_leader(state["leader"], escapes["n"], swings)
    expect_exit(events)
    return swings


def simple_mission(wine, known):
    """150 whiffs first, then the hundred hits, No to the analysis: the simple report."""
    events = wine.mission(["window", "answer:yes", "answer:ok", "whiff:150", "play", "answer:ok",
                           "answer:no", "answer:ok", "answer:ok", "exit"])
    expect_window(events, WIDTH, HEIGHT)
    swings = clicks(events)
    found = {}
    expect_dialogs(events, [INTRO, BRIEFING,
                            (LEADER_CAPTION, ["ok"], lambda t: found.__setitem__("leader", t)),
                            ANALYSIS,
                            (REPORT_CAPTION, ["ok"],
                             lambda t: found.__setitem__("escapes", check_simple_report(t, swings))),
                            FINAL])
    expect_leader(found["leader"], found["escapes"], swings)
    expect_exit(events)


def close_during_nuke_question(wine, known):
    events = wine.mission(["answer:yes", "answer:ok", "play:5", "rclick", "answer:close", "exit"])
    expect_dialogs(events, [INTRO, BRIEFING, NUKE_QUESTION])
    expect_exit(events)


def close_during_intro(wine, known):
    events = wine.mission(["answer:close", "exit"])
    expect_dialogs(events, [INTRO])
    expect_exit(events)


def decline_at_192_dpi(wine, known):
    def on_hold(name, events):
        shot = wine.desktop.screenshot()
        box = dialogs(events)[-1]["rect"]
        outside = e2e.differing(shot, known, outside=(box[0], box[1], box[2] - box[0],
                                                       box[3] - box[1]))
        if outside:
            raise Failure("at 192 DPI %d pixels around the dialog differ from the desktop" %
                          outside)

    wine.regedit(["[HKEY_CURRENT_USER\\Control Panel\\Desktop]", '"LogPixels"=dword:000000c0'])
    try:
        events = wine.mission(["window", "answer:no:hold", "answer:ok", "exit"], on_hold)
    finally:
        wine.regedit(["[HKEY_CURRENT_USER\\Control Panel\\Desktop]", '"LogPixels"=-'])
    window = expect_window(events, WIDTH, HEIGHT)
    if window["dpi"] != 192:
        raise Failure("Wine ran at %d DPI, not 192" % window["dpi"])
    expect_dialogs(events, [INTRO, DECLINE])
    expect_exit(events)


def main(argv):
    if len(argv) != 4:
        print("usage: wine_mission.py MOLE_EXE PROBE_EXE WINE_PREFIX", file=sys.stderr)
        return 2
    mole, probe, prefix = (os.path.abspath(a) for a in argv[1:])
    for tool in ("Xvfb", "import"):
        if subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode:
            print("skipped: %s is not installed" % tool)
            return SKIP
    if not (os.path.exists("/usr/lib/wine/wine64") or
            subprocess.run(["sh", "-c", "command -v wine64"], capture_output=True).returncode == 0):
        print("skipped: Wine is not installed")
        return SKIP
    try:
        check_the_glyph_check()
    except Failure as failure:
        print("FAIL  %s" % failure)
        return 1
    known = xroot.pattern(WIDTH, HEIGHT)
    server = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
    # A Wine server still up in this prefix (the suites keep one for a while) has its desktop
    # on no display or another one; end it. Nothing else runs beside this test.
    subprocess.run([server, "-k"], env=dict(os.environ, WINEPREFIX=prefix), timeout=120,
                   capture_output=True)
    failures = 0
    with tempfile.TemporaryDirectory(prefix="mole-wine-") as workdir:
        desktop = e2e.Desktop(workdir)
        wine = Wine(desktop, mole, probe, prefix)
        try:
            xroot.set_root_picture(desktop.display, WIDTH, HEIGHT, known)
            for test in (detailed_mission, simple_mission, close_during_nuke_question,
                         close_during_intro, decline_at_192_dpi):
                started = time.monotonic()
                try:
                    test(wine, known)
                    print("ok    %s (%.1f s)" % (test.__name__, time.monotonic() - started))
                except Failure as failure:
                    failures += 1
                    print("FAIL  %s: %s" % (test.__name__, failure))
                    # Whatever is left of this run must not spoil the next.
                    subprocess.run([server, "-k"], env=dict(desktop.env, WINEPREFIX=prefix),
                                   capture_output=True, timeout=60)
        finally:
            desktop.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
