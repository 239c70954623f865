#!/usr/bin/env python3
"""Serves the web build for a browser on this machine.

The page folder is served at /, and /data/ may be mapped to any directory
(a test's copy of the data tree). POST /report appends the JSON lines it is
sent to a file; a `capture` line's base64 PNG is written to a file of its
own beside it and the line names that file instead. Binds 127.0.0.1 and
prints "port N" once it listens.
"""
import argparse
import base64
import http.server
import json
import os
import sys
import threading


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="the page folder (zestro.js, index.html)")
    parser.add_argument("--data", help="the directory served as /data/ (default: ROOT/data)")
    parser.add_argument("--report", help="file the POST /report lines are appended to")
    parser.add_argument("--port", type=int, default=0,
                        help="port to try first (default: any free one)")
    return parser.parse_args()


def make_handler(root, data, report):
    lock = threading.Lock()
    captures = [0]

    class Handler(http.server.SimpleHTTPRequestHandler):
        extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map)
        extensions_map.update({".wasm": "application/wasm", ".js": "text/javascript",
                               ".json": "application/json"})

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def translate_path(self, path):
            if data is not None:
                clean = path.split("?", 1)[0].split("#", 1)[0]
                if clean.startswith("/data/"):
                    # The base class resolves inside `directory`; map /data/x
                    # to x inside the data directory the same way.
                    inner = super().translate_path("/" + clean[len("/data/"):])
                    return os.path.join(data, os.path.relpath(inner, root))
            return super().translate_path(path)

        def end_headers(self):
            self.send_header("Cache-Control", "no-store")
            super().end_headers()

        def do_POST(self):
            if self.path != "/report" or report is None:
                self.send_error(404)
                return
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode("utf-8", "replace")
            lines = []
            for line in body.splitlines():
                if not line.strip():
                    continue
                try:
                    event = json.loads(line)
                except ValueError:
                    event = None
                if isinstance(event, dict) and event.get("event") == "capture" and "png" in event:
                    with lock:
                        captures[0] += 1
                        name = "%s.capture-%d.png" % (report, captures[0])
                    try:
                        with open(name, "wb") as out:
                            out.write(base64.b64decode(event.pop("png")))
                        event["file"] = name
                    except (ValueError, OSError) as error:
                        event["error"] = str(error)
                    line = json.dumps(event, separators=(",", ":"))
                lines.append(line)
            with lock, open(report, "a", encoding="utf-8") as out:
                for line in lines:
                    out.write(line + "\n")
            self.send_response(204)
            self.end_headers()

        def log_message(self, format, *args):
            pass

    return Handler


def main():
    args = parse_args()
    root = os.path.abspath(args.root)
    data = os.path.abspath(args.data) if args.data else None
    report = os.path.abspath(args.report) if args.report else None
    handler = make_handler(root, data, report)
    server = None
    # The given port or the next free one after it, else any free one.
    ports = [args.port + i for i in range(50)] if args.port else []
    for port in ports + [0]:
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
            break
        except OSError:
            continue
    if server is None:
        sys.exit("serve: no free port")
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
