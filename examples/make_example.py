#!/usr/bin/env python3
"""Makes the bundled example: "VA Voriv" written by hand over a warm photo-like layer.

The handwriting comes from a Hershey script font (Debian's hershey-fonts-data). Each pen-down
line of a glyph becomes one stroke, resampled as a tablet would deliver it: about one sample per
two pixels of travel, timed by a hand's speed (slow into and out of a line, slower in tight
curves), pressure that rises as the pen lands, follows the speed and lifts at the end, and a
little tremor. Strokes follow each other with short pen-up pauses, so "Animate Strokes" replays
the writing as it was done. Several brushes and colours: the initials in a red Paint brush, the
name in blue ink, i-dots as green Square dabs, an Air brush flourish under the name that a
stroke of the eraser cuts. The paint goes over the layer ("Over Original"), so the eraser takes
away paint only. Last, a ball bouncing across the hills, drawn the way frame-by-frame animation is
painted: one quick circle on each of 24 consecutive frames, so that "Hold Strokes", "Current Frame"
and "Onion Skin" each show what they are for.

Writes into the output folder (default: examples/voriv beside this script):
  layer.png    the layer, 960x540
  drawing.bin  the flattened drawing, format version 264, little-endian
and then builds the project voriv.json with vvhost (new, set, import-drawing).

  examples/make_example.py [--vvhost build/release/bin/vvhost] [--out examples/voriv]

With --check it builds into a scratch folder instead and fails unless the result equals what the
output folder holds (the drawing byte for byte, the layer's pixels, the project's contents): the
committed example is what this script makes.

Standard library only; deterministic (seeded).
"""

import argparse
import math
import os
import random
import struct
import json
import shutil
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT = 960, 540
FPS, DURATION = 24, 8.5
FONT_DIRS = ["/usr/share/hershey-fonts"]
FONT = "scripts.jhf"

# Brush types as the drawing stores them; 8 added makes a stroke erase.
SOLID, PAINT, AIR, SQUARE, ERASE = 1, 2, 3, 4, 8
STYLUS_RADIUS, STYLUS_OPACITY = 1, 2


# ---- Hershey font ------------------------------------------------------------------------------

def read_hershey(path):
    """Glyphs of a .jhf file in ASCII order from the blank: (left, right, [polylines])."""
    with open(path, encoding="ascii") as f:
        text = f.read()
    lines = text.split("\n")
    glyphs = []
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line.strip():
            continue
        count = int(line[5:8])
        data = line[8:]
        # Long glyphs continue on the next lines.
        while len(data) < 2 * count and i < len(lines):
            data += lines[i]
            i += 1
        pairs = [data[k:k + 2] for k in range(0, 2 * count, 2)]
        left, right = ord(pairs[0][0]) - ord("R"), ord(pairs[0][1]) - ord("R")
        polylines, current = [], []
        for p in pairs[1:]:
            if p == " R":
                if current:
                    polylines.append(current)
                current = []
            else:
                current.append((ord(p[0]) - ord("R"), ord(p[1]) - ord("R")))
        if current:
            polylines.append(current)
        glyphs.append((left, right, polylines))
    return glyphs


def find_font():
    for d in FONT_DIRS:
        path = os.path.join(d, FONT)
        if os.path.exists(path):
            return path
    sys.exit("make_example: %s not found; install hershey-fonts-data (scripts/install-deps.sh)" % FONT)


def layout(glyphs, text, origin, scale):
    """Polylines of `text` in layer pixels, with the character each belongs to."""
    x0, y0 = origin
    pen = 0.0
    out = []
    for ch in text:
        left, right, polylines = glyphs[ord(ch) - 32]
        for poly in polylines:
            pts = [(x0 + (pen + x - left) * scale, y0 + y * scale) for x, y in poly]
            out.append((ch, pts))
        pen += right - left
    return out, pen * scale


# ---- a hand moving a pen ---------------------------------------------------------------------

def resample(points, spacing):
    """Points along the polyline, `spacing` pixels apart (the ends kept)."""
    out = [points[0]]
    carry = 0.0
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        seg = math.hypot(bx - ax, by - ay)
        t = spacing - carry
        while t <= seg:
            out.append((ax + (bx - ax) * t / seg, ay + (by - ay) * t / seg))
            t += spacing
        carry = seg - (t - spacing)
    if math.hypot(out[-1][0] - points[-1][0], out[-1][1] - points[-1][1]) > spacing * 0.3:
        out.append(points[-1])
    return out


def curvature(pts, i):
    if i == 0 or i == len(pts) - 1:
        return 0.0
    (ax, ay), (bx, by), (cx, cy) = pts[i - 1], pts[i], pts[i + 1]
    v1 = (bx - ax, by - ay)
    v2 = (cx - bx, cy - by)
    turn = abs(math.atan2(v1[0] * v2[1] - v1[1] * v2[0], v1[0] * v2[0] + v1[1] * v2[1]))
    return turn / max(1e-6, 0.5 * (math.hypot(*v1) + math.hypot(*v2)))


def pen_stroke(points, rng, speed, tremor=0.35, spacing=2.0):
    """Samples (time, x, y, pressure) in pixels and seconds since the pen landed."""
    pts = resample(points, spacing)
    if len(pts) < 2:  # a dot: the pen lands and rocks a little
        x, y = points[0]
        pts = [(x, y), (x + 0.8, y + 0.4), (x + 0.2, y + 1.0)]
    length = sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(pts, pts[1:]))
    ramp = min(25.0, length * 0.2) or 1.0
    phase = rng.uniform(0, 2 * math.pi)
    samples = []
    t, travelled = 0.0, 0.0
    for i, (x, y) in enumerate(pts):
        if i:
            px, py = pts[i - 1]
            step = math.hypot(x - px, y - py)
            travelled += step
            # Speed: eases in and out of the line, slows in tight curves.
            ease = min(1.0, math.sqrt(max(travelled, 0.5) / ramp), math.sqrt(max(length - travelled, 0.5) / ramp))
            bend = 1.0 / (1.0 + 3.0 * curvature(pts, i)) ** (1.0 / 3.0)
            v = max(40.0, speed * ease * bend)
            t += step / v + rng.uniform(0, 0.0015)
        # Pressure lands, follows the slowness of the hand, lifts at the end.
        f = travelled / length if length else 0.5
        land = min(1.0, f / 0.12) if length else 1.0
        lift = min(1.0, (1.0 - f) / 0.15) if length else 1.0
        slow = 0.25 * (1.0 - min(1.0, (step / max(t - samples[-1][0], 1e-3)) / speed)) if i else 0.0
        pressure = max(0.05, min(1.0, (0.25 + 0.45 * land) * (0.5 + 0.5 * lift) + slow + rng.uniform(-0.03, 0.03)))
        wobble = tremor * math.sin(phase + travelled * 0.21)
        samples.append((t, x + wobble + rng.gauss(0, tremor * 0.3), y - wobble * 0.6 + rng.gauss(0, tremor * 0.3),
                        pressure))
    return samples


# ---- the drawing -----------------------------------------------------------------------------

def brush(r, g, b, opacity, radius, kind, feather, stylus):
    return (r, g, b, opacity, radius, kind, feather, stylus)


def compose(glyphs, rng):
    """Strokes as (start time, brush, samples in layer fractions)."""
    scale = 6.5
    initials, w1 = layout(glyphs, "VA", (0, 0), scale)
    gap = 45.0
    name, _ = layout(glyphs, "Voriv", (w1 + gap, 0), scale)
    # Script glyphs reach beyond their advance: centre what is really drawn.
    xs = [x for _, pts in initials + name for x, _ in pts]
    ys = [y for _, pts in initials + name for _, y in pts]
    dx = (WIDTH - (max(xs) - min(xs))) / 2 - min(xs)
    dy = HEIGHT * 0.42 - (max(ys) + min(ys)) / 2
    shift = lambda strokes: [(ch, [(x + dx, y + dy) for x, y in pts]) for ch, pts in strokes]
    initials, name = shift(initials), shift(name)
    name_left = min(x for _, pts in name for x, _ in pts)
    name_right = max(x for _, pts in name for x, _ in pts)
    bottom = max(ys) + dy

    red_paint = brush(0.78, 0.12, 0.14, 0.95, 8.0, PAINT, 0.35, STYLUS_RADIUS | STYLUS_OPACITY)
    blue_ink = brush(0.10, 0.20, 0.52, 1.0, 5.5, SOLID, 0.55, STYLUS_RADIUS)
    green_dot = brush(0.16, 0.55, 0.28, 1.0, 7.0, SQUARE, 0.2, 0)
    gold_air = brush(0.98, 0.72, 0.20, 0.85, 16.0, AIR, 0.8, STYLUS_OPACITY)
    eraser = brush(1.0, 1.0, 1.0, 1.0, 7.0, SOLID + ERASE, 0.5, 0)
    cream_ink = brush(0.99, 0.93, 0.80, 1.0, 3.0, SOLID, 0.5, STYLUS_RADIUS)

    strokes = []
    clock = 0.35  # the hand starts a moment into the clip

    def add(points, b, speed, pause):
        nonlocal clock
        samples = pen_stroke(points, rng, speed)
        # A stroke starts at the host's current time, which stands on a frame.
        start = math.ceil(clock * FPS) / FPS
        strokes.append((start, b, samples))
        clock = start + samples[-1][0] + pause

    for ch, pts in initials:
        add(pts, red_paint, rng.uniform(1000, 1100), rng.uniform(0.08, 0.16))
    clock += 0.25
    def is_dot(pts):
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        return max(max(xs) - min(xs), max(ys) - min(ys)) < 3 * scale

    # The font draws an i's dot first; the hand dots it after the letter.
    dots = []
    for ch, pts in name:
        if is_dot(pts):
            dots.append(pts)
            continue
        add(pts, blue_ink, rng.uniform(1050, 1150), rng.uniform(0.05, 0.12))
        for d in dots:
            add(d, green_dot, 400, rng.uniform(0.05, 0.1))
        dots = []
    clock += 0.2
    # A flourish under the name: a long, slightly rising curve.
    x_start, x_end = name_left - 20, name_right + 25
    y0 = bottom + 48
    swoosh = []
    for k in range(60):
        u = k / 59.0
        swoosh.append((x_start + (x_end - x_start) * u, y0 - 18 * math.sin(u * math.pi) * (1 - 0.4 * u) - 12 * u))
    add(swoosh, gold_air, 1100, 0.3)
    # The eraser cuts the flourish once, across.
    xm = x_start + (x_end - x_start) * 0.62
    add([(xm - 8, y0 - 40), (xm + 2, y0 - 5), (xm + 10, y0 + 30)], eraser, 500, 0.0)
    clock += 0.4
    # The ball: each frame one circle, started on the next frame.
    first = math.ceil(clock * FPS)
    for frame, points in enumerate(bouncing_ball(frames=24)):
        samples = pen_stroke(points, rng, 900, tremor=0.2)
        strokes.append(((first + frame) / FPS, cream_ink, samples))
    clock = (first + 24) / FPS

    out = []
    for start, b, samples in strokes:
        out.append((start, b, [(t, x / WIDTH, y / HEIGHT, p) for t, x, y, p in samples]))
    return out, clock


def bouncing_ball(frames):
    """One circle outline per frame: a ball hopping left to right along the hills, each bounce
    lower, squashed where it lands and stretched as it rises (layer pixels)."""
    ground, radius = 505.0, 15.0
    hops = [(0, 8, 150.0), (8, 15, 95.0), (15, 21, 55.0), (21, 24, 25.0)]  # first frame, end, height
    out = []
    for f in range(frames):
        x = 70.0 + f * 13.0
        a, b, height = next(hop for hop in hops if hop[0] <= f < hop[1])
        u = (f - a) / (b - a)
        lift = height * 4 * u * (1 - u)
        landed = f == a
        sx, sy = (1.3, 0.7) if landed else (0.9, 1.12) if lift > 20 else (1.0, 1.0)
        cy = ground - radius * sy - lift
        turn = [(x + radius * sx * math.sin(t), cy - radius * sy * math.cos(t))
                for t in (2 * math.pi * 1.08 * k / 40 for k in range(41))]
        out.append(turn)
    return out


def flatten(strokes):
    """The drawing's flattened bytes: header, every stroke's samples, the stroke array."""
    current = strokes[-1][1]  # the brush last used for painting
    default = brush(1.0, 1.0, 1.0, 1.0, 5.0, SOLID, 0.5, STYLUS_RADIUS)
    samples_blob = b""
    records = []
    for i, (start, b, samples) in enumerate(strokes):
        offset = 216 + len(samples_blob)
        data = b"".join(struct.pack("<4f", *s) for s in samples)
        samples_blob += data
        duration = samples[-1][0]
        records.append(struct.pack("<iff", i + 2, start, duration) + pack_brush(b) +
                       struct.pack("<6i", 0, 0, len(samples), 0, len(data), offset))
    stroke_offset = 216 + len(samples_blob)
    header = struct.pack("<iIiiiiiiiiiiii", 264, 0x01000000, 216, 68, 16, len(strokes), 1, 68 * len(strokes),
                         stroke_offset, len(strokes) + 1, 0, 1, 1, 0)
    header += struct.pack("<3i", 0, 0, 0) + pack_brush(current) + struct.pack("<6i", *[1] * 6)
    header += struct.pack("<i", 0) + pack_brush(default) + struct.pack("<6i", *[1] * 6)
    header += struct.pack("<8i", *[0] * 8)
    assert len(header) == 216
    return header + samples_blob + b"".join(records)


def pack_brush(b):
    r, g, bl, opacity, radius, kind, feather, stylus = b
    return struct.pack("<5fifi", r, g, bl, opacity, radius, kind, feather, stylus)


# ---- the layer ---------------------------------------------------------------------------------

def write_png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def layer_rows():
    """A late-afternoon sky over a hazy hill line, soft light from the right, a gentle texture."""
    sky_top, sky_low = (74, 110, 160), (246, 196, 140)
    hill_near, hill_far = (60, 70, 62), (128, 118, 120)
    rows = []
    for y in range(HEIGHT):
        v = y / (HEIGHT - 1)
        row = bytearray()
        for x in range(WIDTH):
            u = x / (WIDTH - 1)
            far = 0.68 + 0.05 * math.sin(u * 5.1 + 0.7) + 0.025 * math.sin(u * 13.0)
            near = 0.80 + 0.06 * math.sin(u * 3.3 + 2.0) + 0.02 * math.sin(u * 17.0 + 1.0)
            if v > near:
                c, k = hill_near, (v - near) * 0.6
            elif v > far:
                c, k = hill_far, (v - far) * 0.8
            else:
                s = (v / max(far, 1e-3)) ** 1.4
                c, k = tuple(a + (b - a) * s for a, b in zip(sky_top, sky_low)), 0.0
            glow = math.exp(-(((u - 0.78) / 0.25) ** 2 + ((v - 0.55) / 0.3) ** 2)) * 60
            g = 2.5 * math.sin(x * 0.031 + 1.7 * math.sin(y * 0.017)) + 2.0 * math.sin(y * 0.047 + x * 0.011)
            px = [max(0, min(255, int(ch * (1 - k) + glow * w + g))) for ch, w in zip(c, (1.0, 0.8, 0.45))]
            row += bytes(px) + b"\xff"
        rows.append(bytes(row))
    return rows


# ---- the project -------------------------------------------------------------------------------

def run(vvhost, *args):
    print("+ vvhost " + " ".join(args))
    subprocess.run([vvhost] + list(args), check=True)


def png_pixels(path):
    """The decompressed image data of a PNG (zlib's output bytes may differ between versions)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    return data[16:29], zlib.decompress(idat)  # the header (size, depth, colour type, ...), the rows


def differences(made, kept):
    """Which of the example's files differ between the folders `made` and `kept`."""
    out = []
    def read(folder, name, how):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return how(path, f)
    checks = [("drawing.bin", lambda p, f: f.read()),
              ("layer.png", lambda p, f: png_pixels(p)),
              ("voriv.json", lambda p, f: json.load(f))]
    for name, how in checks:
        a, b = read(made, name, how), read(kept, name, how)
        if a is None or a != b:
            out.append(name)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vvhost", default=os.path.join(here, "..", "build", "release", "bin", "vvhost"))
    parser.add_argument("--out", default=os.path.join(here, "voriv"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    if args.check:
        scratch = tempfile.mkdtemp(prefix="vv-example-")
        try:
            make(args.vvhost, scratch)
            stale = differences(scratch, args.out)
        finally:
            shutil.rmtree(scratch)
        if stale:
            sys.exit("make_example: not what the script makes, in %s: %s; run it again and commit the result"
                     % (args.out, ", ".join(stale)))
        print("make_example: %s is what the script makes" % args.out)
        return
    make(args.vvhost, args.out)


def make(vvhost, out):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20240611)
    strokes, painted = compose(read_hershey(find_font()), rng)
    drawing = os.path.join(out, "drawing.bin")
    with open(drawing, "wb") as f:
        f.write(flatten(strokes))
    layer = os.path.join(out, "layer.png")
    write_png(layer, WIDTH, HEIGHT, layer_rows())
    print("%d strokes, %d samples, painted in %.2f s" % (len(strokes), sum(len(s[2]) for s in strokes), painted))
    print("strokes start at frames " + " ".join(str(round(s[0] * FPS)) for s in strokes))

    project = os.path.join(out, "voriv.json")
    run(vvhost, "new", project, "--layer", layer, "--fps", str(FPS), "--duration", str(DURATION), "--force")
    # Over the original, so that the eraser takes paint away, not the layer.
    run(vvhost, "set", project, "Playback Mode...=Animate Strokes", "Composite Paint...=Over Original")
    run(vvhost, "import-drawing", project, drawing)


if __name__ == "__main__":
    main()
