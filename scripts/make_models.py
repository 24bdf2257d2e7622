#!/usr/bin/env python3
"""Writes the project's own glTF 2.0 models under assets/models/: the character as a skinned mesh
with its animation clips, and the scenery models the stage draws. Standard library only; the
same bytes on every run (no clock, no randomness without a fixed seed, floats rounded before
they are packed).

    python3 scripts/make_models.py             # writes under assets/models/
    python3 scripts/make_models.py DIR          # writes under DIR/models/
    python3 scripts/make_models.py --seeds DIR  # also writes .gltf text forms (fuzzing seeds)

The character is the figure the renderer used to build from shapes (backends/gl/figure.cpp),
made one skinned mesh: a skeleton of 14 joints, each part of the body bound to one joint, and
one clip per pose of the figure, sampled from the same formulas. An artist's own export replaces
it when it keeps the clip names the stage's animation table names (README: "Models").
"""
import base64
import json
import math
import random
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent / "assets"

FLOAT, UBYTE, USHORT, UINT = 5126, 5121, 5123, 5125
ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER = 34962, 34963


def r6(v):
    """Rounded so that the last bits of the platform's sin and cos never reach the file."""
    v = round(v, 6)
    return 0.0 if v == 0 else v


class Gltf:
    """A glTF document and its one binary buffer, written as .glb (or .gltf with the buffer as a
    data URI)."""

    def __init__(self, generator):
        self.doc = {"asset": {"version": "2.0", "generator": generator}, "scene": 0,
                    "scenes": [{"nodes": []}], "nodes": [], "meshes": [], "materials": [],
                    "accessors": [], "bufferViews": [], "buffers": []}
        self.bin = bytearray()

    def _view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        view = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            view["target"] = target
        self.bin.extend(data)
        self.doc["bufferViews"].append(view)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, values, kind, component=FLOAT, target=None, bounds=False, normalized=False):
        """values: a list of tuples (or numbers for SCALAR)."""
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        flat = [v for item in values for v in (item if width > 1 else (item,))]
        fmt = {FLOAT: "f", UBYTE: "B", USHORT: "H", UINT: "I"}[component]
        if component == FLOAT:
            flat = [r6(v) for v in flat]
        data = struct.pack("<%d%s" % (len(flat), fmt), *flat)
        acc = {"bufferView": self._view(data, target), "componentType": component,
               "count": len(values), "type": kind}
        if normalized:
            acc["normalized"] = True
        if bounds:
            cols = [flat[i::width] for i in range(width)]
            acc["min"] = [min(c) for c in cols]
            acc["max"] = [max(c) for c in cols]
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    def material(self, name, color, roughness=0.8, texture=None):
        m = {"name": name, "pbrMetallicRoughness": {
            "baseColorFactor": [r6(c) for c in color], "metallicFactor": 0.0, "roughnessFactor": roughness}}
        if texture is not None:
            m["pbrMetallicRoughness"]["baseColorTexture"] = {"index": texture}
        self.doc["materials"].append(m)
        return len(self.doc["materials"]) - 1

    def texture(self, png, wrap=10497):
        doc = self.doc
        doc.setdefault("images", []).append({"bufferView": self._view(png), "mimeType": "image/png"})
        doc.setdefault("samplers", []).append({"magFilter": 9729, "minFilter": 9729, "wrapS": wrap, "wrapT": wrap})
        doc.setdefault("textures", []).append({"sampler": len(doc["samplers"]) - 1, "source": len(doc["images"]) - 1})
        return len(doc["textures"]) - 1

    def mesh(self, name, primitives):
        """primitives: [(Geometry, material)]."""
        prims = []
        for geo, material in primitives:
            attributes = {"POSITION": self.accessor(geo.positions, "VEC3", target=ARRAY_BUFFER, bounds=True)}
            if geo.normals is not None:
                attributes["NORMAL"] = self.accessor(geo.normals, "VEC3", target=ARRAY_BUFFER)
            if geo.uvs:
                attributes["TEXCOORD_0"] = self.accessor(geo.uvs, "VEC2", target=ARRAY_BUFFER)
            if geo.joints:
                attributes["JOINTS_0"] = self.accessor(geo.joints, "VEC4", UBYTE, target=ARRAY_BUFFER)
                attributes["WEIGHTS_0"] = self.accessor(geo.weights, "VEC4", target=ARRAY_BUFFER)
            component = USHORT if len(geo.positions) < 65536 else UINT
            indices = self.accessor(geo.indices, "SCALAR", component, target=ELEMENT_ARRAY_BUFFER)
            prims.append({"attributes": attributes, "indices": indices, "material": material})
        self.doc["meshes"].append({"name": name, "primitives": prims})
        return len(self.doc["meshes"]) - 1

    def node(self, name, **fields):
        n = {"name": name}
        for key, value in fields.items():
            n[key] = [r6(v) for v in value] if key in ("translation", "rotation", "scale") else value
        self.doc["nodes"].append(n)
        return len(self.doc["nodes"]) - 1

    def _json(self, uri=None):
        doc = dict(self.doc)
        buffer = {"byteLength": len(self.bin)}
        if uri:
            buffer["uri"] = uri
        doc["buffers"] = [buffer]
        return json.dumps(doc, separators=(",", ":"))

    def glb(self):
        text = self._json().encode()
        text += b" " * (-len(text) % 4)
        binary = bytes(self.bin) + b"\0" * (-len(self.bin) % 4)
        chunks = (struct.pack("<II", len(text), 0x4E4F534A) + text +
                  struct.pack("<II", len(binary), 0x004E4942) + binary)
        return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks

    def gltf_text(self):
        uri = "data:application/octet-stream;base64," + base64.b64encode(bytes(self.bin)).decode()
        return self._json(uri) + "\n"


# --- Geometry -------------------------------------------------------------------------------

class Geometry:
    def __init__(self, flat=False):
        self.positions, self.normals, self.uvs, self.indices = [], ([] if not flat else None), [], []
        self.joints, self.weights = [], []

    def add(self, positions, normals, indices, uvs=None, joint=None):
        base = len(self.positions)
        self.positions.extend(positions)
        if self.normals is not None:
            self.normals.extend(normals)
        if uvs is not None:
            self.uvs.extend(uvs)
        self.indices.extend(base + i for i in indices)
        if joint is not None:
            self.joints.extend([(joint, 0, 0, 0)] * len(positions))
            self.weights.extend([(1.0, 0.0, 0.0, 0.0)] * len(positions))


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def add3(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def scale3(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    length = math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])
    return scale3(a, 1.0 / length) if length > 1e-12 else (0.0, 1.0, 0.0)


def capsule(a, b, radius, sides=12, rings=4):
    """A rounded segment from a to b (a sphere when they meet): positions, normals, indices."""
    axis = sub(b, a)
    length = math.sqrt(sum(c * c for c in axis))
    y = norm(axis) if length > 1e-9 else (0.0, 1.0, 0.0)
    helper = (0.0, 0.0, 1.0) if abs(y[2]) < 0.9 else (1.0, 0.0, 0.0)
    x = norm(cross(y, helper))
    z = cross(x, y)
    positions, normals, indices = [], [], []
    # Latitude rows from the bottom pole to the top one; the lower half sits at a, the upper at b.
    rows = []
    for i in range(2 * rings + 2):
        if i <= rings:
            theta = -math.pi / 2 + math.pi / 2 * i / rings
            centre = a
        else:
            theta = math.pi / 2 * (i - rings - 1) / rings
            centre = b
        rows.append((theta, centre))
    for theta, centre in rows:
        for j in range(sides + 1):
            phi = 2 * math.pi * j / sides
            d = add3(add3(scale3(x, math.cos(theta) * math.cos(phi)), scale3(z, math.cos(theta) * math.sin(phi))),
                     scale3(y, math.sin(theta)))
            positions.append(add3(centre, scale3(d, radius)))
            normals.append(d)
    for i in range(len(rows) - 1):
        for j in range(sides):
            p0 = i * (sides + 1) + j
            p1, p2, p3 = p0 + 1, p0 + sides + 1, p0 + sides + 2
            indices += [p0, p2, p1, p1, p2, p3]
    return positions, normals, indices


def box(centre, size, uv_scale=None):
    """An axis-aligned box: 24 vertices, outward normals, texture coordinates per face."""
    cx, cy, cz = centre
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
    faces = [((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
    positions, normals, uvs, indices = [], [], [], []
    half = (hx, hy, hz)
    for n, u, v in faces:
        base = len(positions)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = tuple((n[k] * half[k] + su * u[k] * half[k] + sv * v[k] * half[k]) for k in range(3))
            positions.append((cx + p[0], cy + p[1], cz + p[2]))
            normals.append(n)
            uw = sum(abs(u[k]) * size[k] for k in range(3))
            vw = sum(abs(v[k]) * size[k] for k in range(3))
            if uv_scale:
                uvs.append(((su + 1) / 2 * uw * uv_scale, (1 - sv) / 2 * vw * uv_scale))
            else:
                uvs.append(((su + 1) / 2, (1 - sv) / 2))
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return positions, normals, uvs, indices


def png(width, height, pixel):
    """RGBA 8-bit PNG bytes; pixel(x, y) gives (r, g, b, a), y from the top."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


# --- Quaternions (x, y, z, w) ------------------------------------------------------------------

def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def qinv(q):
    return (-q[0], -q[1], -q[2], q[3])


def qaxis(axis, degrees):
    h = math.radians(degrees) / 2
    s = math.sin(h)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(h))


def qrotate(q, v):
    p = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), qinv(q))
    return (p[0], p[1], p[2])


def qarc(a, b):
    """The shortest rotation taking unit vector a to unit vector b."""
    c = cross(a, b)
    d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
    if d < -0.999999:
        return (1.0, 0.0, 0.0, 0.0)
    q = (c[0], c[1], c[2], 1.0 + d)
    length = math.sqrt(sum(v * v for v in q))
    return tuple(v / length for v in q)


# --- The character ------------------------------------------------------------------------------

# The figure's measures (backends/gl/figure.cpp): it stands in a 1 x 2 x 1 box centred on its
# object, feet at y = -1, facing +z.
THIGH, SHIN, UPPER_ARM, FOREARM = 0.44, 0.44, 0.31, 0.3
SOLE = -0.98
PELVIS = (0.0, -0.08, 0.0)
CHEST = (0.0, 0.45, 0.0)
DOWN = (0.0, -1.0, 0.0)

SKIN = (1.0, 0.82, 0.68, 1.0)
SHIRT = (0.95, 0.45, 0.2, 1.0)
TROUSERS = (0.2, 0.26, 0.46, 1.0)
HAIR = (0.3, 0.18, 0.1, 1.0)
SHOES = (0.96, 0.96, 0.98, 1.0)
EYES = (0.08, 0.08, 0.12, 1.0)

# Joints: (name, parent, rest translation relative to the parent). Sides: L is -x, R is +x.
JOINTS = [
    ("Root", None, (0.0, 0.0, 0.0)),
    ("Hips", "Root", PELVIS),
    ("Spine", "Hips", (0.0, 0.0, 0.0)),
    ("Head", "Spine", (0.0, CHEST[1] + 0.42 - PELVIS[1], 0.0)),
    ("ThighL", "Hips", (-0.13, -0.04, 0.0)),
    ("ShinL", "ThighL", (0.0, -THIGH, 0.0)),
    ("FootL", "ShinL", (0.0, -SHIN, 0.0)),
    ("ThighR", "Hips", (0.13, -0.04, 0.0)),
    ("ShinR", "ThighR", (0.0, -THIGH, 0.0)),
    ("FootR", "ShinR", (0.0, -SHIN, 0.0)),
    ("UpperArmL", "Spine", (-0.29, CHEST[1] + 0.12 - PELVIS[1], 0.0)),
    ("ForearmL", "UpperArmL", (0.0, -UPPER_ARM, 0.0)),
    ("UpperArmR", "Spine", (0.29, CHEST[1] + 0.12 - PELVIS[1], 0.0)),
    ("ForearmR", "UpperArmR", (0.0, -UPPER_ARM, 0.0)),
]
JOINT = {name: i for i, (name, _, _) in enumerate(JOINTS)}


def rest_positions():
    """Each joint's position in the model at rest (no rotation anywhere)."""
    out = {}
    for name, parent, t in JOINTS:
        out[name] = add3(out[parent], t) if parent else t
    return out


def character_geometry():
    """The body's parts at rest, each bound to one joint, grouped by paint."""
    at = rest_positions()
    parts = {"Shirt": Geometry(), "Skin": Geometry(), "Hair": Geometry(), "Trousers": Geometry(),
             "Shoes": Geometry(), "Eyes": Geometry()}

    def part(paint, joint, a, b, radius, sides=12, rings=4):
        p, n, i = capsule(a, b, radius, sides, rings)
        parts[paint].add(p, n, i, joint=JOINT[joint])

    for side in ("L", "R"):
        hip, knee, ankle = at["Thigh" + side], at["Shin" + side], at["Foot" + side]
        part("Trousers", "Thigh" + side, hip, knee, 0.115)
        part("Trousers", "Shin" + side, knee, ankle, 0.1)
        part("Shoes", "Foot" + side, ankle, add3(ankle, (0.0, -0.01, 0.15)), 0.075, 10, 3)
        shoulder, elbow = at["UpperArm" + side], at["Forearm" + side]
        hand = add3(elbow, (0.0, -FOREARM, 0.0))
        part("Shirt", "UpperArm" + side, shoulder, elbow, 0.085, 10, 3)
        part("Skin", "Forearm" + side, elbow, hand, 0.075, 10, 3)
    part("Shirt", "Spine", add3(PELVIS, (0.0, 0.06, 0.0)), CHEST, 0.23, 16, 5)
    head = at["Head"]
    part("Skin", "Head", head, head, 0.235, 16, 6)
    part("Hair", "Head", add3(head, (0.0, 0.04, -0.035)), add3(head, (0.0, 0.04, -0.035)), 0.225, 16, 6)
    for x in (-0.08, 0.08):
        eye = add3(head, (x, 0.02, 0.2))
        part("Eyes", "Head", eye, eye, 0.04, 8, 2)
    return parts


def direction(pitch, splay, side):
    p, s = math.radians(pitch), math.radians(splay)
    return (side * math.sin(s), -math.cos(p) * math.cos(s), math.sin(p) * math.cos(s))


def pose_at(pose, t):
    """The figure's pose (figure.cpp, poseAt): limb angles (pitch, splay, bend) and placement."""
    p = {"leftArm": (0, 12, 12), "rightArm": (0, 12, 12), "leftLeg": (0, 4, 0), "rightLeg": (0, 4, 0),
         "lean": 0.0, "bob": 0.0, "grounded": True, "airLift": 0.0, "lying": False}
    if pose == "Idle":
        p["bob"] = 0.015 * math.sin(2 * t)
    elif pose == "Run":
        phase = math.sin(11 * t)
        p["leftLeg"] = (42 * phase, 3, 15 + 55 * max(0.0, -phase))
        p["rightLeg"] = (-42 * phase, 3, 15 + 55 * max(0.0, phase))
        p["leftArm"] = (-48 * phase, 10, 75)
        p["rightArm"] = (48 * phase, 10, 75)
        p["lean"] = 14
        p["bob"] = 0.05 * abs(math.cos(11 * t))
    elif pose == "Air":
        p["leftLeg"] = p["rightLeg"] = (75, 6, 115)
        p["leftArm"] = p["rightArm"] = (45, 28, 70)
        p["lean"] = 22
        p["grounded"] = False
        p["airLift"] = 0.25
    elif pose == "Drop":
        p["leftArm"] = p["rightArm"] = (172, 14, 0)
        p["leftLeg"] = p["rightLeg"] = (0, 2, 5)
        p["lean"] = -4
        p["grounded"] = False
        p["bob"] = 0.02 * math.sin(20 * t)
    elif pose == "Land":
        p["leftLeg"] = p["rightLeg"] = (62, 10, 105)
        p["leftArm"] = p["rightArm"] = (35, 42, 35)
        p["lean"] = 28
    elif pose == "Climb":
        phase = math.sin(7 * t)
        p["leftArm"] = (158 + 22 * phase, 14, 25 - 20 * phase)
        p["rightArm"] = (158 - 22 * phase, 14, 25 + 20 * phase)
        p["leftLeg"] = (30 * max(0.0, phase), 4, 50 * max(0.0, phase))
        p["rightLeg"] = (30 * max(0.0, -phase), 4, 50 * max(0.0, -phase))
        p["lean"] = 16
    elif pose == "Miss":
        p["leftArm"] = p["rightArm"] = (0, 70, 20)
        p["leftLeg"] = p["rightLeg"] = (0, 14, 0)
        p["lying"] = True
    elif pose == "Goal":
        wave = math.sin(6 * t)
        p["leftArm"] = (8, 163 + 8 * wave, 0)
        p["rightArm"] = (8, 163 - 8 * wave, 0)
        p["leftLeg"] = p["rightLeg"] = (0, 8, 0)
        p["bob"] = 0.14 * abs(math.sin(4 * t))
    return p


def joint_pose(pose, t):
    """Each joint's local (translation, rotation) for the figure's pose at time t."""
    p = pose_at(pose, t)
    rest = {name: tr for name, _, tr in JOINTS}
    local = {name: (rest[name], (0.0, 0.0, 0.0, 1.0)) for name, _, _ in JOINTS}
    lean = qaxis((1.0, 0.0, 0.0), p["lean"])
    local["Spine"] = (rest["Spine"], lean)
    ankles = []
    for side, key in ((-1.0, "leftLeg"), (1.0, "rightLeg")):
        pitch, splay, bend = p[key]
        s = "L" if side < 0 else "R"
        thigh = qarc(DOWN, direction(pitch, splay, side))
        shin = qarc(DOWN, direction(pitch - bend, splay, side))
        local["Thigh" + s] = (rest["Thigh" + s], thigh)
        local["Shin" + s] = (rest["Shin" + s], qmul(qinv(thigh), shin))
        local["Foot" + s] = (rest["Foot" + s], qinv(shin))  # the shoe stays level, pointing forward
        hip = add3(PELVIS, rest["Thigh" + s])
        ankles.append(add3(add3(hip, scale3(direction(pitch, splay, side), THIGH)),
                           scale3(direction(pitch - bend, splay, side), SHIN)))
    for side, key in ((-1.0, "leftArm"), (1.0, "rightArm")):
        pitch, splay, bend = p[key]
        s = "L" if side < 0 else "R"
        upper = qarc(DOWN, direction(pitch, splay, side))
        fore = qarc(DOWN, direction(pitch + bend, splay, side))
        local["UpperArm" + s] = (rest["UpperArm" + s], upper)
        local["Forearm" + s] = (rest["Forearm" + s], qmul(qinv(upper), fore))
    # The whole figure: standing on the ground, in the air, or lying on its back.
    offset = (0.0, p["bob"], 0.0)
    turn = (0.0, 0.0, 0.0, 1.0)
    if p["lying"]:
        turn = qaxis((1.0, 0.0, 0.0), -90.0)
        pivot = (0.0, SOLE, 0.0)
        offset = sub(add3(pivot, (0.0, 0.25 - 0.02, 0.95)), qrotate(turn, pivot))
    elif p["grounded"]:
        lowest = min(a[1] for a in ankles)
        offset = (0.0, p["bob"] + SOLE - lowest, 0.0)
    else:
        offset = (0.0, p["bob"] + p["airLift"], 0.0)
    local["Root"] = (offset, turn)
    return local


# Each clip: its length (one cycle of the pose's motion) and the keys sampled over it. A still
# pose has two equal keys.
CLIPS = [("Idle", math.pi, 24), ("Run", 2 * math.pi / 11, 16), ("Air", 1.0, 1), ("Drop", 2 * math.pi / 20, 8),
         ("Land", 1.0, 1), ("Climb", 2 * math.pi / 7, 16), ("Miss", 1.0, 1), ("Goal", math.pi, 48)]


def character():
    g = Gltf("runner scripts/make_models.py")
    parts = character_geometry()
    colours = {"Shirt": SHIRT, "Skin": SKIN, "Hair": HAIR, "Trousers": TROUSERS, "Shoes": SHOES, "Eyes": EYES}
    roughness = {"Shirt": 0.6, "Skin": 0.75, "Hair": 0.65, "Trousers": 0.85, "Shoes": 0.7, "Eyes": 0.2}
    primitives = [(parts[k], g.material(k, colours[k], roughness[k])) for k in colours]
    mesh = g.mesh("Body", primitives)

    # Nodes: the character's root, its armature's joints, and the skinned body.
    top = g.node("Character", children=[])
    index = {}
    for name, parent, t in JOINTS:
        index[name] = g.node(name, translation=list(t))
    for name, parent, _ in JOINTS:
        if parent:
            g.doc["nodes"][index[parent]].setdefault("children", []).append(index[name])
    body = g.node("Body", mesh=mesh, skin=0)
    g.doc["nodes"][top]["children"] = [index["Root"], body]
    g.doc["scenes"][0]["nodes"] = [top]

    # Inverse bind matrices: the joints at rest are translations only (column-major).
    at = rest_positions()
    ibm = []
    for name, _, _ in JOINTS:
        x, y, z = at[name]
        ibm.append((1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1))
    g.doc["skins"] = [{"name": "Armature", "joints": [index[n] for n, _, _ in JOINTS],
                       "inverseBindMatrices": g.accessor(ibm, "MAT4"), "skeleton": index["Root"]}]

    animations = []
    for clip, length, keys in CLIPS:
        count = max(keys, 1) + 1
        times = [length * k / max(keys, 1) for k in range(count)]
        samples = [joint_pose(clip, t) for t in times]
        time_accessor = g.accessor(times, "SCALAR", bounds=True)
        samplers, channels = [], []
        for name, _, _ in JOINTS:
            rotations = [s[name][1] for s in samples]
            # Neighbouring keys on the same side of the sphere, so that they blend the short way.
            for k in range(1, len(rotations)):
                if sum(a * b for a, b in zip(rotations[k - 1], rotations[k])) < 0:
                    rotations[k] = tuple(-v for v in rotations[k])
            samplers.append({"input": time_accessor, "output": g.accessor(rotations, "VEC4"),
                             "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": index[name], "path": "rotation"}})
            if name == "Root":
                samplers.append({"input": time_accessor, "output": g.accessor([s[name][0] for s in samples], "VEC3"),
                                 "interpolation": "LINEAR"})
                channels.append({"sampler": len(samplers) - 1, "target": {"node": index[name], "path": "translation"}})
        animations.append({"name": clip, "samplers": samplers, "channels": channels})
    g.doc["animations"] = animations
    return g


# --- Scenery ------------------------------------------------------------------------------------

def barrier():
    """The obstacle: a road barrier of two striped boards between posts, standing in the obstacle's
    3 x 2 x 1 box (bottom at y = 0)."""
    g = Gltf("runner scripts/make_models.py")

    def stripes(x, y):
        red = ((x + y) // 8) % 2 == 0
        return (214, 38, 38, 255) if red else (246, 246, 240, 255)
    board = g.material("Board", (1, 1, 1, 1), 0.5, g.texture(png(32, 8, stripes)))
    post = g.material("Post", (0.3, 0.3, 0.34, 1), 0.6)
    foot = g.material("Foot", (0.18, 0.18, 0.2, 1), 0.9)
    boards, posts, feet = Geometry(), Geometry(), Geometry()
    for y in (0.8, 1.55):
        p, n, uv, i = box((0.0, y, 0.0), (2.9, 0.42, 0.12))
        # The texture's stripes run along the board: u across 2.9 units, v across 0.42.
        uv = [(u * 4.0, v) for u, v in uv]
        boards.add(p, n, i, uv)
    for x in (-1.22, 1.22):
        p, n, i = capsule((x, 0.12, 0.0), (x, 1.85, 0.0), 0.07, 10, 2)
        posts.add(p, n, i, [(0.0, 0.0)] * len(p))
        p, n, uv, i = box((x, 0.05, 0.0), (0.5, 0.1, 0.8))
        feet.add(p, n, i, uv)
    g.mesh("Barrier", [(boards, board), (posts, post), (feet, foot)])
    g.doc["nodes"] = []
    g.doc["scenes"][0]["nodes"] = [g.node("Barrier", mesh=0)]
    return g


def gate():
    """The goal: an arch of two pillars and a chequered banner across the 20-unit course, 6 high,
    standing on y = 0."""
    g = Gltf("runner scripts/make_models.py")

    def chequer(x, y):
        dark = ((x // 8) + (y // 8)) % 2 == 0
        return (28, 28, 32, 255) if dark else (250, 250, 250, 255)
    banner = g.material("Banner", (1, 1, 1, 1), 0.5, g.texture(png(32, 16, chequer)))
    pillar = g.material("Pillar", (1.0, 0.82, 0.25, 1), 0.4)
    banners, pillars = Geometry(), Geometry()
    p, n, uv, i = box((0.0, 5.4, 0.0), (19.4, 1.2, 0.3))
    banners.add(p, n, i, [(u * 8.0, v) for u, v in uv])
    for x in (-9.7, 9.7):
        p, n, i = capsule((x, 0.0, 0.0), (x, 6.1, 0.0), 0.32, 14, 3)
        pillars.add(p, n, i, [(0.0, 0.0)] * len(p))
    g.mesh("Gate", [(banners, banner), (pillars, pillar)])
    g.doc["nodes"] = []
    g.doc["scenes"][0]["nodes"] = [g.node("Gate", mesh=0)]
    return g


def mountain():
    """A faceted hill for the scenery: an icosahedron split twice, its corners pushed in and out
    by a seeded noise, in the unit sphere's space (diameter 1, as the built-in sphere), so that
    the stage's hill placements fit it as they are. No normals: glTF's readers give such a mesh
    flat normals, one per facet. White, so that the renderer's material colours it."""
    g = Gltf("runner scripts/make_models.py")
    t = (1 + math.sqrt(5)) / 2
    verts = [norm(v) for v in [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t),
                               (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
             (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11),
             (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    for _ in range(2):
        cache, out = {}, []

        def mid(a, b):
            key = (min(a, b), max(a, b))
            if key not in cache:
                verts.append(norm(scale3(add3(verts[a], verts[b]), 0.5)))
                cache[key] = len(verts) - 1
            return cache[key]
        for a, b, c in faces:
            ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
            out += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = out
    rng = random.Random(29)
    pushed = []
    for v in verts:
        r = 0.5 * (0.86 + 0.2 * rng.random())
        pushed.append(scale3(v, r))
    geo = Geometry(flat=True)
    geo.add(pushed, None, [k for f in faces for k in f])
    white = g.material("Rock", (1, 1, 1, 1), 1.0)
    g.mesh("Mountain", [(geo, white)])
    g.doc["nodes"] = []
    g.doc["scenes"][0]["nodes"] = [g.node("Mountain", mesh=0)]
    return g


def small_character():
    """A fuzzing seed: the character's skeleton with a box per joint, and short clips with every
    kind of key (linear, step, cubic spline), small enough for the fuzzer's inputs."""
    g = Gltf("runner scripts/make_models.py")
    at = rest_positions()
    body = Geometry()
    for name, _, _ in JOINTS:
        p, n, uv, i = box(at[name], (0.1, 0.1, 0.1))
        body.add(p, n, i, uv, joint=JOINT[name])
    mesh = g.mesh("Body", [(body, g.material("Skin", SKIN))])
    index = {name: g.node(name, translation=list(t)) for name, _, t in JOINTS}
    for name, parent, _ in JOINTS:
        if parent:
            g.doc["nodes"][index[parent]].setdefault("children", []).append(index[name])
    skinned = g.node("Body", mesh=mesh, skin=0)
    g.doc["scenes"][0]["nodes"] = [index["Root"], skinned]
    g.doc["skins"] = [{"joints": [index[n] for n, _, _ in JOINTS],
                       "inverseBindMatrices": g.accessor(
                           [(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -at[n][0], -at[n][1], -at[n][2], 1) for n, _, _ in JOINTS],
                           "MAT4")}]
    times = g.accessor([0.0, 0.25, 0.5], "SCALAR", bounds=True)
    run = [joint_pose("Run", t) for t in (0.0, 0.25, 0.5)]
    thigh = g.accessor([s["ThighL"][1] for s in run], "VEC4")
    step = g.accessor([s["ShinL"][1] for s in run], "VEC4")
    # A cubic spline key is (in-tangent, value, out-tangent).
    cubic = g.accessor([v for s in run for v in ((0, 0, 0), s["Root"][0], (0, 0.1, 0))], "VEC3")
    g.doc["animations"] = [{"name": "Run", "samplers": [
        {"input": times, "output": thigh, "interpolation": "LINEAR"},
        {"input": times, "output": step, "interpolation": "STEP"},
        {"input": times, "output": cubic, "interpolation": "CUBICSPLINE"}], "channels": [
        {"sampler": 0, "target": {"node": index["ThighL"], "path": "rotation"}},
        {"sampler": 1, "target": {"node": index["ShinL"], "path": "rotation"}},
        {"sampler": 2, "target": {"node": index["Root"], "path": "translation"}}]}]
    return g


MODELS = {"character": character, "barrier": barrier, "gate": gate, "mountain": mountain}
# Written only as fuzzing seeds (--seeds), with the text forms of the small models.
SEEDS = {"barrier": barrier, "gate": gate, "mountain": mountain, "small_character": small_character}


def write_all(root, seeds=None):
    folder = Path(root) / "models"
    folder.mkdir(parents=True, exist_ok=True)
    for name, make in MODELS.items():
        (folder / f"{name}.glb").write_bytes(make().glb())
    if seeds:
        Path(seeds).mkdir(parents=True, exist_ok=True)
        for name, make in SEEDS.items():
            model = make()
            (Path(seeds) / f"{name}.glb").write_bytes(model.glb())
            (Path(seeds) / f"{name}.gltf").write_text(model.gltf_text())


def main():
    args = sys.argv[1:]
    seeds = None
    if "--seeds" in args:
        at = args.index("--seeds")
        seeds = args[at + 1]
        del args[at:at + 2]
    write_all(Path(args[0]) if args else ROOT, seeds)


if __name__ == "__main__":
    main()
