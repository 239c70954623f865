#!/usr/bin/env python3
"""Serves a folder, opens one of its pages in headless Chromium and collects what
the page POSTs to /report (one JSON object per request). Ends when the page
reports {"event": "done", "failures": N} or on the time limit; the exit status is
0 only when the page reported done with no failures."""
import argparse
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

parser = argparse.ArgumentParser()
parser.add_argument("--dir", required=True, help="folder to serve")
parser.add_argument("--page", required=True, help="page path and query, relative to the folder")
parser.add_argument("--timeout", type=float, default=60.0, help="seconds before giving up")
parser.add_argument("--chromium", default="chromium")
parser.add_argument("--log", help="also write the reported lines to this file")
parser.add_argument("--verbose", action="store_true", help="print the page's log lines too")
options = parser.parse_args()

done = threading.Event()
result = {"failures": None}
lock = threading.Lock()
log = open(options.log, "w") if options.log else None


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=options.dir, **kwargs)

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass

    def do_POST(self):
        if self.path != "/report":
            self.send_error(404)
            return
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8")
        # Answered after the lines are out, so the page's next report comes after them.
        try:
            self.report(body)
        finally:
            self.send_response(204)
            self.end_headers()

    def report(self, body):
        for line in body.splitlines():
            if not line.strip():
                continue
            with lock:
                if options.verbose or '"text":"log ' not in line:
                    print(line, flush=True)
                if log:
                    log.write(line + "\n")
                    log.flush()
            try:
                event = json.loads(line)
            except ValueError:
                continue
            if isinstance(event, dict) and event.get("event") == "done":
                result["failures"] = int(event.get("failures", 1))
                done.set()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
url = "http://127.0.0.1:%d/%s" % (server.server_address[1], options.page)

profile = tempfile.mkdtemp(prefix="audio-check-profile-")
browser = subprocess.Popen(
    [options.chromium, "--headless=new", "--no-sandbox", "--use-angle=swiftshader",
     "--enable-unsafe-swiftshader", "--autoplay-policy=no-user-gesture-required",
     "--no-first-run", "--user-data-dir=" + profile, url],
    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
try:
    finished = done.wait(options.timeout)
finally:
    # Chromium and every process it started (its own session).
    try:
        os.killpg(browser.pid, signal.SIGTERM)
        browser.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(browser.pid, signal.SIGKILL)
        browser.wait()
    except ProcessLookupError:
        browser.wait()
    server.shutdown()
    shutil.rmtree(profile, ignore_errors=True)

if not finished:
    print("no result from the page within %g s" % options.timeout, file=sys.stderr)
    sys.exit(1)
sys.exit(0 if result["failures"] == 0 else 1)
