#!/usr/bin/env python3
"""Serves the built page folder as a static server should for phones: each file with its type,
the precompressed copy (brotli, else gzip) to a browser that accepts it with Content-Encoding and
Vary: Accept-Encoding, and revalidation (no-cache, ETag) so that a new build is seen at once
while an unchanged file costs a 304. Standard library only.

    python3 src/host/web/serve.py FOLDER [--port 8080] [--bind 0.0.0.0]

Prints "serving http://ADDRESS:PORT/" once listening (with --port 0, on a free port).
"""
import argparse
import email.utils
import os
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

TYPES = {
    ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
    ".data": "application/octet-stream", ".png": "image/png", ".webmanifest": "application/manifest+json",
    ".json": "application/json", ".txt": "text/plain; charset=utf-8",
}
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]


def accepted(header):
    """The content codings a request's Accept-Encoding allows (q=0 refuses one)."""
    codings = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if params.strip().replace(" ", "") in ("q=0", "q=0.0", "q=0.00", "q=0.000"):
            continue
        if name:
            codings.add(name.strip().lower())
    return codings


class Handler(BaseHTTPRequestHandler):
    folder = Path(".")
    server_version = "runner-page"

    def log_message(self, *args):  # quiet: tests read stdout
        pass

    def do_HEAD(self):
        self.serve(body=False)

    def do_GET(self):
        self.serve(body=True)

    def serve(self, body):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        name = "index.html" if path.endswith("/") and path.strip("/") == "" else path.lstrip("/")
        # Resolved per request: the folder may be a link that a new build is swapped in behind.
        root = self.folder.resolve()
        file = (root / name).resolve()
        if root not in file.parents or not file.is_file() or file.suffix in (".gz", ".br"):
            self.send_error(404)
            return
        sent, coding = file, None
        allowed = accepted(self.headers.get("Accept-Encoding"))
        for token, suffix in ENCODINGS:
            variant = Path(str(file) + suffix)
            if token in allowed and variant.is_file():
                sent, coding = variant, token
                break
        stat = sent.stat()
        etag = f'"{stat.st_size:x}-{stat.st_mtime_ns:x}-{coding or "identity"}"'
        self.send_response(304 if self.headers.get("If-None-Match") == etag else 200)
        self.send_header("Content-Type", TYPES.get(file.suffix, "application/octet-stream"))
        self.send_header("Cache-Control", "no-cache")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        self.send_header("Vary", "Accept-Encoding")
        if coding:
            self.send_header("Content-Encoding", coding)
        if self.headers.get("If-None-Match") == etag:
            self.end_headers()
            return
        self.send_header("Content-Length", str(stat.st_size))
        self.end_headers()
        if body:
            with open(sent, "rb") as f:
                while chunk := f.read(1 << 16):
                    self.wfile.write(chunk)


def main():
    parser = argparse.ArgumentParser(description="Serves the built page folder.")
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--bind", default="127.0.0.1")
    args = parser.parse_args()
    Handler.folder = Path(args.folder).absolute()
    if not (Handler.folder / "index.html").is_file():
        sys.exit(f"serve: {Handler.folder}/index.html is missing: build it with scripts/web --build-only")
    server = ThreadingHTTPServer((args.bind, args.port), Handler)
    host, port = server.server_address[:2]
    print(f"serving http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
