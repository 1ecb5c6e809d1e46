#!/usr/bin/env python3
"""The web the program sees in its namespace: one HTTPS server on port 443 of the site's
public-looking address that answers every host name from the files of one folder
(ROOT/HOST/PATH), with byte ranges for media, and logs each request to ROOT/requests.log.

    site-server.py ROOT ADDRESS CERTIFICATE KEY READY
It makes the file READY once it listens."""
import http.server
import os
import re
import ssl
import sys

root, address, certificate, key, ready = sys.argv[1:6]
types = {".html": "text/html; charset=utf-8", ".mp4": "video/mp4", ".jpg": "image/jpeg"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def file(self):
        host = (self.headers.get("Host") or "").split(":")[0].lower()
        path = self.path.split("?")[0]
        name = os.path.normpath(os.path.join(root, host, path.lstrip("/")))
        if not name.startswith(os.path.join(root, host) + os.sep) or not os.path.isfile(name):
            return None
        return name

    def answer(self, body):
        name = self.file()
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(f"{self.command} {self.headers.get('Host')}{self.path}\n")
        if name is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = open(name, "rb").read()
        start, end = 0, len(data) - 1
        wanted = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range") or "")
        if wanted:
            start = int(wanted.group(1))
            end = min(end, int(wanted.group(2))) if wanted.group(2) else end
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{end}/{len(data)}")
        else:
            self.send_response(200)
        self.send_header("Content-Type", types.get(os.path.splitext(name)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(end - start + 1))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        if body:
            self.wfile.write(data[start:end + 1])

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer((address, 443), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
open(ready, "w").close()
server.serve_forever()
