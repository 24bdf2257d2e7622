#!/usr/bin/env python3
"""Writes the assets the project makes itself: two sound effects, the finger icon, the
materials, the page's app icons and the models (make_models.py, beside this script). Standard
library only; the output is the same on every run (fixed seeds, no clock).

    python3 scripts/make_assets.py [ASSETS [ICONS]]   # writes under assets/ and src/host/web/icons/
"""
import json
import math
import random
import struct
import sys
import wave
import zlib
from pathlib import Path

import make_models

ROOT = Path(__file__).resolve().parent.parent / "assets"
ICONS = Path(__file__).resolve().parent.parent / "src" / "host" / "web" / "icons"
# The sizes browsers ask an installed page for: 192 and 512 (Android's home screen and splash,
# also drawn full-bleed as a maskable icon), 180 (iOS's home screen).
ICON_SIZES = (180, 192, 512)
RATE = 22050


def write_wav(path, samples):
    """16-bit mono PCM; samples are floats in -1..1."""
    path.parent.mkdir(parents=True, exist_ok=True)
    frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def landing_sound():
    """A short thud: a falling low tone with a touch of noise, quick attack, fast decay."""
    rng = random.Random(11)
    n = int(RATE * 0.18)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        freq = 180.0 - 500.0 * t  # pitch drops as the impact settles
        phase += 2 * math.pi * max(freq, 60.0) / RATE
        env = min(1.0, t / 0.004) * math.exp(-t * 22.0)
        noise = (rng.random() * 2 - 1) * math.exp(-t * 60.0)
        out.append(env * (0.8 * math.sin(phase) + 0.3 * noise))
    return out


def damage_sound():
    """A harsh burst: filtered noise over a buzzing square tone, about a quarter second."""
    rng = random.Random(23)
    n = int(RATE * 0.25)
    out = []
    low = 0.0
    for i in range(n):
        t = i / RATE
        low += 0.35 * ((rng.random() * 2 - 1) - low)  # one-pole low-pass keeps the hiss soft
        square = 1.0 if math.sin(2 * math.pi * 110.0 * t) >= 0 else -1.0
        env = min(1.0, t / 0.003) * math.exp(-t * 12.0)
        out.append(env * (0.6 * low + 0.35 * square))
    return out


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, pixel):
    """RGBA 8-bit; pixel(x, y) returns (r, g, b, a) with y counted from the top."""
    path.parent.mkdir(parents=True, exist_ok=True)
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter type: none
        for x in range(width):
            raw.extend(pixel(x, y))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))
    path.write_bytes(data)


def capsule_distance(px, py, ax, ay, bx, by):
    """Distance from a point to the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def finger_pixel(x, y):
    """A pointing hand: a raised index finger over a rounded palm, white with a dark outline,
    and a soft touch ring under the fingertip."""
    size = 128.0
    u, v = (x + 0.5) / size, (y + 0.5) / size
    # Shapes as signed distances (negative inside), in units of the icon's width.
    finger = capsule_distance(u, v, 0.46, 0.16, 0.46, 0.58) - 0.085
    palm = capsule_distance(u, v, 0.42, 0.70, 0.58, 0.72) - 0.19
    thumb = capsule_distance(u, v, 0.28, 0.62, 0.20, 0.50) - 0.06
    hand = min(finger, palm, thumb)
    ring = abs(math.hypot(u - 0.46, v - 0.12) - 0.09) - 0.012
    outline = 0.025
    if hand < 0.0:
        return (255, 255, 255, 255)
    if hand < outline:
        return (40, 40, 48, 255)
    if ring < 0.0:
        return (255, 255, 255, 150)
    return (0, 0, 0, 0)


def app_icon_pixel(size, maskable):
    """The game's icon: the orange runner on a strip of course under a day sky. A maskable icon
    fills its square (the launcher cuts its own shape from the middle 80 %); the others are a
    rounded square on a clear background."""
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        if not maskable:
            # Rounded corners: clear outside a square with corners of radius 0.18.
            cu, cv = min(max(u, 0.18), 0.82), min(max(v, 0.18), 0.82)
            if math.hypot(u - cu, v - cv) > 0.18:
                return (0, 0, 0, 0)
        # Sky: lighter towards the horizon at v = 0.62.
        t = min(v / 0.62, 1.0)
        color = (int(70 + 90 * t), int(150 + 60 * t), int(235 + 15 * t), 255)
        # The course: a strip narrowing towards the horizon.
        if v > 0.62:
            half = 0.12 + 0.5 * (v - 0.62)
            if abs(u - 0.5) < half:
                color = (150, 200, 115, 255) if int((v - 0.62) * 30) % 2 == 0 else (135, 185, 100, 255)
            else:
                color = (95, 160, 95, 255)
        # The runner: an orange capsule with a dark rim, standing on the course.
        body = capsule_distance(u, v, 0.5, 0.40, 0.5, 0.66) - 0.11
        if body < 0.0:
            color = (242, 115, 51, 255)
        elif body < 0.02:
            color = (40, 40, 48, 255)
        return color
    return pixel


MATERIALS = {
    "ground": {"shader": "dissolve", "color": [0.55, 0.78, 0.45, 1], "floats": {"_Cutoff": 0, "_Tiles": 2.5}},
    "sky_day": {"shader": "sky", "color": [0.45, 0.72, 0.98, 1],
                "floats": {"_Exposure": 1.0, "_HorizonBlend": 0.35}},
    "sky_goal": {"shader": "sky", "color": [0.98, 0.62, 0.35, 1],
                 "floats": {"_Exposure": 1.2, "_HorizonBlend": 0.5}},
    "character": {"shader": "standard", "color": [0.95, 0.45, 0.2, 1],
                  "floats": {"_Glossiness": 0.4}},
    "obstacle": {"shader": "standard", "color": [0.85, 0.15, 0.15, 1],
                 "floats": {"_Glossiness": 0.2}},
    "dash_ring": {"shader": "unlit", "color": [0.2, 0.85, 1.0, 0.9], "floats": {}},
    "slope": {"shader": "standard", "color": [0.95, 0.85, 0.3, 1],
              "floats": {"_Glossiness": 0.1, "_Tiles": 2.5}},
    "wall": {"shader": "standard", "color": [0.55, 0.5, 0.6, 1], "floats": {"_Glossiness": 0.05}},
    "goal": {"shader": "standard", "color": [1.0, 0.95, 0.95, 1], "floats": {"_Glossiness": 0.6, "_Tiles": 2}},
    # The chasing zone: a faint red volume behind a brighter wall at its front face.
    "damage_wall": {"shader": "unlit", "color": [1.0, 0.1, 0.1, 0.55], "floats": {}},
    # The glowing top edge of the zone's wall, so that a low wall reads as a wall.
    "damage_wall_edge": {"shader": "unlit", "color": [1.0, 0.42, 0.3, 0.9], "floats": {}},
    # Scenery beyond the course: the valley floor far below it, hills and clouds.
    "valley": {"shader": "standard", "color": [0.42, 0.62, 0.4, 1], "floats": {"_Glossiness": 0, "_Tiles": 40}},
    "hill_near": {"shader": "standard", "color": [0.36, 0.62, 0.36, 1], "floats": {"_Glossiness": 0}},
    "hill_far": {"shader": "standard", "color": [0.48, 0.6, 0.62, 1], "floats": {"_Glossiness": 0}},
    "cloud": {"shader": "unlit", "color": [1.0, 1.0, 1.0, 1], "floats": {}},
    "effects": {"shader": "particles", "color": [1, 1, 1, 0.8], "floats": {"_SoftFactor": 1.0}},
}


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT
    make_models.write_all(root)
    write_wav(root / "sounds" / "landing.wav", landing_sound())
    write_wav(root / "sounds" / "damage.wav", damage_sound())
    write_png(root / "sprites" / "finger.png", 128, 128, finger_pixel)
    icons = Path(sys.argv[2]) if len(sys.argv) > 2 else ICONS
    for size in ICON_SIZES:
        write_png(icons / f"icon-{size}.png", size, size, app_icon_pixel(size, False))
    write_png(icons / "icon-maskable-512.png", 512, 512, app_icon_pixel(512, True))
    for name, material in MATERIALS.items():
        path = root / "materials" / f"{name}.json"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(json.dumps(material, indent=2) + "\n")


if __name__ == "__main__":
    main()
