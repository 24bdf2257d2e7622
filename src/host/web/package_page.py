#!/usr/bin/env python3
"""Finishes the built page folder for phones: the app icons and the web app manifest, the
service worker with the build's content hash and file list, and precompressed copies of every
file (gzip, and brotli where Debian's `brotli` tool is installed) that a server sends to browsers
that accept them (serve.py does; see the README for other servers).

    python3 src/host/web/package_page.py build/web/page
"""
import gzip
import hashlib
import json
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
# What the page is made of, besides the service worker itself.
PAGE = ["index.html", "index.js", "index.wasm", "index.data", "manifest.webmanifest"]
ICONS = ["icon-180.png", "icon-192.png", "icon-512.png", "icon-maskable-512.png"]
# Files worth compressing (PNG is compressed already).
COMPRESSED = (".html", ".js", ".wasm", ".data", ".webmanifest")

MANIFEST = {
    "name": "runner",
    "short_name": "runner",
    "description": "A 3D runner: steer by dragging, reach the goal before the damage zone.",
    "start_url": "./",
    "scope": "./",
    "id": "./",
    "display": "fullscreen",
    "display_override": ["fullscreen", "standalone"],
    "orientation": "portrait",
    "theme_color": "#000000",
    "background_color": "#000000",
    "icons": [
        {"src": "icons/icon-192.png", "sizes": "192x192", "type": "image/png", "purpose": "any"},
        {"src": "icons/icon-512.png", "sizes": "512x512", "type": "image/png", "purpose": "any"},
        {"src": "icons/icon-maskable-512.png", "sizes": "512x512", "type": "image/png", "purpose": "maskable"},
        {"src": "icons/icon-180.png", "sizes": "180x180", "type": "image/png", "purpose": "any"},
    ],
}


def compress(path):
    """Writes path.gz (and path.br with Debian's brotli) beside path, replacing older ones."""
    data = path.read_bytes()
    # mtime 0: the same file gives the same bytes.
    Path(str(path) + ".gz").write_bytes(gzip.compress(data, compresslevel=9, mtime=0))
    br = Path(str(path) + ".br")
    if shutil.which("brotli"):
        subprocess.run(["brotli", "--force", "--best", "--output=" + str(br), str(path)], check=True)
    elif br.exists():
        br.unlink()


def main():
    page = Path(sys.argv[1])
    icons = page / "icons"
    icons.mkdir(exist_ok=True)
    for name in ICONS:
        shutil.copyfile(HERE / "icons" / name, icons / name)
    (page / "manifest.webmanifest").write_text(json.dumps(MANIFEST, indent=2) + "\n")
    files = PAGE + ["icons/" + name for name in ICONS]
    digest = hashlib.sha256()
    for name in files:
        data = (page / name).read_bytes()
        digest.update(name.encode() + b"\0" + str(len(data)).encode() + b"\0" + data)
    build = digest.hexdigest()[:16]
    worker = (HERE / "service_worker.js").read_text()
    worker = worker.replace("@BUILD@", build).replace("@FILES@", json.dumps(["./"] + files))
    (page / "sw.js").write_text(worker)
    for name in files + ["sw.js"]:
        if name.endswith(COMPRESSED) or name == "sw.js":
            compress(page / name)
    (page / "build.txt").write_text(build + "\n")
    print(f"web: page {page} packaged, build {build}")


if __name__ == "__main__":
    main()
