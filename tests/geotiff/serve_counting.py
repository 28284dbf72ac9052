#!/usr/bin/python3
"""Serves a folder over HTTP on the loopback address, runs one command against it, and counts what it sent.

    /usr/bin/python3 serve_counting.py FOLDER SECONDS -- COMMAND ARGUMENT...

Python's http.server on 127.0.0.1 and a free port, answering GET with the whole file or, for a request with
a Range header of one range (bytes=FIRST-LAST, FIRST- or -LAST), with that range alone (206 Partial Content),
as a file server or object storage does. Each "{url}" in the command's arguments becomes the folder's URL
("http://127.0.0.1:PORT/"). The command may run for SECONDS at most, then it is killed; the server stops
with it. Prints one JSON object: the command's status (null when it was killed), what it printed, and for
each path served the number of body bytes sent and of requests.
"""
import http.server
import json
import os
import re
import subprocess
import sys
import threading
import urllib.parse

folder, seconds = sys.argv[1], float(sys.argv[2])
command = sys.argv[sys.argv.index("--") + 1:]
sent = {}
lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    timeout = 10  # seconds a connection may idle

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=folder, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404)
            return
        size = os.path.getsize(path)
        first, last, status = 0, size - 1, 200
        wanted = self.headers.get("Range")
        if wanted:
            m = re.fullmatch(r"\s*bytes=(\d*)-(\d*)\s*", wanted)
            if not m or (not m.group(1) and not m.group(2)):
                self.send_error(416)
                return
            if m.group(1):
                first = int(m.group(1))
                last = min(int(m.group(2)), size - 1) if m.group(2) else size - 1
            else:
                first = max(size - int(m.group(2)), 0)
            if first > last:
                self.send_error(416)
                return
            status = 206
        with open(path, "rb") as f:
            f.seek(first)
            body = f.read(last - first + 1)
        self.send_response(status)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.end_headers()
        self.wfile.write(body)
        name = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        with lock:
            entry = sent.setdefault(name, {"bytes": 0, "requests": 0})
            entry["bytes"] += len(body)
            entry["requests"] += 1


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
url = "http://127.0.0.1:%d/" % server.server_address[1]
threading.Thread(target=server.serve_forever, daemon=True).start()
result = {"status": None, "out": "", "err": ""}
try:
    run = subprocess.run([a.replace("{url}", url) for a in command], capture_output=True, text=True,
                         timeout=seconds, stdin=subprocess.DEVNULL)
    result.update(status=run.returncode, out=run.stdout, err=run.stderr)
except subprocess.TimeoutExpired as e:
    said = e.stderr.decode(errors="replace") if isinstance(e.stderr, bytes) else e.stderr or ""
    result["err"] = "killed after %g s: %s" % (seconds, said)
finally:
    server.shutdown()
    server.server_close()
with lock:
    result["sent"] = sent
print(json.dumps(result))
