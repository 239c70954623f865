#!/usr/bin/env python3
"""Serves the built check page on 127.0.0.1, opens it in headless Chromium with
?drive=1 for each check program, waits for the report the page posts to
/result, and compares it with what the page's Win32 calls must do. Exit code 0
when everything matched."""
import argparse
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import signal
import threading


def stop_browser(browser):
    """Ends Chromium with every process it started (its own session)."""
    try:
        os.killpg(browser.pid, signal.SIGTERM)
        browser.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(browser.pid, signal.SIGKILL)
        browser.wait()
    except ProcessLookupError:
        browser.wait()

# Lines the report must hold, in this order (other lines may come between).
EXPECTED = [
    "out: unknown template -1",
    "out: init 41",
    "event: escape {}",
    "out: first dialog 0",
    "out: init 42",
    "title: check <dialog> & form",
    'legends: Resolution | Detail "<i>"',
    "sizes: 640x480 | 800x600 | 1024x768 <b>&amp;</b> selected 1",
    "markup in the form: false",
    "checks: true false",
    "picture: 4x2 pixel(1,0) 0,255,0",
    "out: selchange 1003 line 2",
    "details: detail of 800x600 | detail of line 2 selected 1",
    "out: clicked 1015 checked 1",
    "resumeAudio",
    "out: run sizes=2 detail=1 fullscreen=1 vsync=1",
    "out: dialog result 1",
    "out: window made canvas 320x200 other #canvas",
    "out: selector of a non-window null",
    "out: cursor counter -1",
    "out: keys only 0",
    "out: message WM_COMMAND 7",
    "out: message WM_QUIT 5",
    "out: frequency 1000000 monotonic 1",
    "console.error: Check caption: text <b>not bold</b> & more",
    "second line",
    'event: messagebox {"caption":"Check caption","text":"text <b>not bold</b> & more\\nsecond line"}',
    "out: sunk 1",
    "out: ready for keys",
    "canvas: 320x200 cursor none",
    "event: escape {}",
    "out: destroy 1 again 0",
    "out: unfinished line",
    'messages: "Check captiontext <b>not bold</b> & more\\nsecond line" markup false',
    "dialog left: 0",
    'cursor after: ""',
    "exit: 3",
    "finish: exit",
]

# The show's setup dialog: the lists its procedure fills from the adapter's
# modes and multisample types, then a choice in each list, Vsync off and Run.
SETUP_EXPECTED = [
    "title: vellumir_zestro",
    "list:  1:  640x 480@60Hz |  2:  800x 600@60Hz |  3: 1280x 720@60Hz |  4: 1920x1080@75Hz"
    " selected 1",
    "list: No Multisampling | 2x Multisampling | 4x Multisampling selected 1",
    "list: 4:3 | 16:10 | 16:9 selected 2",
    "list: Automatic | Full | High (3/4) | Medium (1/2) | Low (3/8) | Lowest (1/4) selected 0",
    "checks: true true",
    "picture: 125x200",
    "resumeAudio",
    "out: dismode to udse = 3   off = 2  4",
    "out: screen = 1280x720@60",
    "out: render = 1280x648",
    "out: offset = 36",
    "out: ratio  = 1.600000",
    "out: ms = 4",
    "out: run 1 fullscreen 1 vsync 0 quality medium",
    "out: lol.txt: screen = 1280x720@60",
    "out: lol.txt: ms = 4",
    "exit: 0",
    "finish: exit",
]

# Every key the page pressed, in order, as the program must see it: (virtual-key
# code, repeat flag); keys the desktop pump cannot name give nothing.
KEYS = [
    (0x41, 0), (0x41, 0), (0x5A, 0), (0x41, 0),  # a, A, z, a Cyrillic letter on the A key
    (0x31, 0), (0x31, 0), (0x30, 0),  # 1, Shift+1, 0
    (0x20, 0), (0x25, 0), (0x26, 0), (0x27, 0), (0x28, 0),  # space, arrows
    (0x70, 0), (0x7B, 0),  # F1, F12 (F13 gives nothing)
    (0x0D, 0), (0x09, 0), (0x08, 0),  # keypad Enter, Tab, Backspace
    (0x21, 0), (0x22, 0), (0x24, 0), (0x23, 0), (0x2D, 0), (0x2E, 0),
    (0x10, 0), (0x11, 0), (0x12, 0), (0x13, 0),  # Shift, Control, Alt, Pause
    # keypad 1 and a dead key give nothing
    (0x42, 1),  # a repeated b
    (0x1B, 0),
]
KEY_LINES = ["out: key 0x%02x repeat %d window 1" % key for key in KEYS]

# The page keeps these from scrolling it or moving its focus; no other key.
PREVENTED = ["prevented: " + code for code in (
    "Space", "ArrowLeft", "ArrowUp", "ArrowRight", "ArrowDown", "Tab", "Backspace", "PageUp",
    "PageDown", "Home", "End")]


def in_order(lines, expected):
    problems = []
    at = 0
    for line in expected:
        try:
            at = lines.index(line, at) + 1
        except ValueError:
            problems.append("missing (in this order): " + line)
    return problems


def unexpected(lines):
    return ["unexpected: " + line for line in lines
            if line.startswith(("page error", "timeout", "err: "))]


def check_setup(report):
    lines = report.splitlines()
    problems = in_order(lines, SETUP_EXPECTED) + unexpected(lines)
    if lines.count("resumeAudio") != 1:
        problems.append("resumeAudio seen %d times, expected once" % lines.count("resumeAudio"))
    return problems


def check(report):
    lines = report.splitlines()
    problems = in_order(lines, EXPECTED)
    keys = [line for line in lines if line.startswith("out: key ")]
    if keys != KEY_LINES:
        problems.append("keys seen:\n  " + "\n  ".join(keys) + "\nexpected:\n  " +
                        "\n  ".join(KEY_LINES))
    prevented = [line for line in lines if line.startswith("prevented: ")]
    if prevented != PREVENTED:
        problems.append("prevented: %s, expected %s" % (prevented, PREVENTED))
    for line, count in (("event: escape {}", 2), ("resumeAudio", 1), ("out: init 42", 1)):
        if lines.count(line) != count:
            problems.append("%r seen %d times, expected %d" % (line, lines.count(line), count))
    return problems + unexpected(lines)


PROGRAMS = {"check": check, "setup": check_setup}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", help="the folder holding check.html, check.js and check.wasm")
    parser.add_argument("--browser", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--verbose", action="store_true", help="print every report")
    args = parser.parse_args()

    reports = []
    arrived = threading.Event()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=args.folder, **k)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", 0))
            reports.append(self.rfile.read(length).decode("utf-8", "replace"))
            self.send_response(204)
            self.end_headers()
            arrived.set()

        def log_message(self, *a):
            pass

    Handler.extensions_map = {**Handler.extensions_map, ".wasm": "application/wasm",
                              ".js": "text/javascript"}
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    failed = 0
    for program, judge in PROGRAMS.items():
        url = "http://127.0.0.1:%d/check.html?drive=1&program=%s" % (server.server_address[1],
                                                                      program)
        reports.clear()
        arrived.clear()
        profile = tempfile.mkdtemp(prefix="win32-check-profile-")
        browser = subprocess.Popen(
            [args.browser, "--headless=new", "--no-sandbox", "--no-first-run",
             "--user-data-dir=" + profile, "--use-angle=swiftshader",
             "--enable-unsafe-swiftshader", url],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            arrived.wait(args.timeout)
        finally:
            stop_browser(browser)
            # Chromium's helpers may still be closing their files in it.
            shutil.rmtree(profile, ignore_errors=True)
        if not reports:
            print("FAIL %s: no report from the page within %.0f s (%s)" %
                  (program, args.timeout, url))
            failed += 1
            continue
        problems = judge(reports[0])
        if problems or args.verbose:
            print(reports[0])
        if problems:
            print("FAIL %s:\n%s" % (program, "\n".join(problems)))
            failed += 1
        else:
            print("PASS %s" % program)
    server.shutdown()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
