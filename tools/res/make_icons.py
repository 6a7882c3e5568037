#!/usr/bin/env python3
"""Draws Lumo's two window icons and writes them as .ico files.

The artwork is a speech bubble holding a small glowing star: a chat program that lights up. Icon 1 is a calm
blue bubble; icon 2, shown while a buffer has an unseen highlight, is the same drawing in warm orange and red.
Each .ico holds 32-bit images of 16, 32 and 48 pixels (DIB) and 256 pixels (PNG).

Everything is drawn from vector shapes given as signed distance functions. Pixels far from an edge take the
shape's value at their centre; pixels near an edge are supersampled, which gives clean anti-aliasing at a
fraction of the cost of supersampling the whole image. The small sizes get their own proportions and
pixel-aligned edges so that they stay crisp instead of being a blurred copy of the large one.

Usage: make_icons.py [--out DIR] [--preview DIR]
  --out      where lumo.ico and lumo-highlighted.ico go (default: the res/ folder of the repository)
  --preview  also write each image as PNG and a contact sheet (magnified, on light and dark grounds) there
Only the Python 3 standard library is used.
"""

import argparse
import math
import os
import struct
import zlib

SIZES = (16, 32, 48, 256)


# ---------------------------------------------------------------------------------------------------------------
# Signed distance functions: negative inside, positive outside, in pixels.

def sd_round_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hw, abs(y - cy) - hh
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r
    return d


def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_polygon(points):
    """Exact distance to a simple polygon, with the sign from the crossing rule."""
    pts = list(points)
    n = len(pts)
    edges = []
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        edges.append((ax, ay, bx, by, ex, ey, ex * ex + ey * ey or 1e-12))

    def d(x, y):
        best = float("inf")
        inside = False
        for ax, ay, bx, by, ex, ey, ee in edges:
            wx, wy = x - ax, y - ay
            t = min(max((wx * ex + wy * ey) / ee, 0.0), 1.0)
            dx, dy = wx - ex * t, wy - ey * t
            dd = dx * dx + dy * dy
            if dd < best:
                best = dd
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        dist = math.sqrt(best)
        return -dist if inside else dist
    return d


def sd_union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def sd_intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def sd_inset(shape, amount):
    return lambda x, y: shape(x, y) + amount


def sd_shift(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


def bezier(p0, p1, p2, steps):
    """Points of a quadratic Bezier curve, without its end point."""
    out = []
    for i in range(steps):
        t = i / steps
        u = 1 - t
        out.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                    u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return out


def sparkle_points(cx, cy, rx, ry, power, steps=96):
    """A four-pointed star: a superellipse with an exponent above 1 has concave sides and sharp tips."""
    pts = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        c, s = math.cos(t), math.sin(t)
        pts.append((cx + rx * math.copysign(abs(c) ** power, c), cy + ry * math.copysign(abs(s) ** power, s)))
    return pts


# ---------------------------------------------------------------------------------------------------------------
# Canvas with premultiplied floating-point RGBA.

class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def _blend(self, i, r, g, b, a):
        if a <= 0.0:
            return
        p = self.px[i]
        k = 1.0 - a
        p[0] = r * a + p[0] * k
        p[1] = g * a + p[1] * k
        p[2] = b * a + p[2] * k
        p[3] = a + p[3] * k

    def fill(self, shape, paint, opacity=1.0, samples=None):
        """Fills a shape with paint(x, y) -> (r, g, b, a), anti-aliased by supersampling near its edges."""
        n = self.size
        grid = samples or (8 if n <= 32 else 4)
        offsets = [((i + 0.5) / grid - 0.5) for i in range(grid)]
        # The distance functions are exact or close to it; 1.5 pixels is a safe margin around the edge.
        margin = 1.5
        for j in range(n):
            for i in range(n):
                x, y = i + 0.5, j + 0.5
                d = shape(x, y)
                if d >= margin:
                    continue
                if d <= -margin:
                    cover = 1.0
                else:
                    hits = 0
                    for oy in offsets:
                        for ox in offsets:
                            if shape(x + ox, y + oy) < 0.0:
                                hits += 1
                    cover = hits / (grid * grid)
                    if cover == 0.0:
                        continue
                r, g, b, a = paint(x, y)
                self._blend(j * n + i, r, g, b, a * cover * opacity)

    def soft(self, alpha, colour):
        """Paints a colour with a per-pixel alpha(x, y) that is already smooth (shadows, glows)."""
        n = self.size
        r, g, b = colour
        for j in range(n):
            for i in range(n):
                a = alpha(i + 0.5, j + 0.5)
                if a > 0.0:
                    self._blend(j * n + i, r, g, b, min(a, 1.0))

    def rgba8(self):
        """Straight (not premultiplied) 8-bit RGBA rows, top row first."""
        out = bytearray()
        for p in self.px:
            a = p[3]
            if a <= 0.0:
                out += b"\0\0\0\0"
                continue
            out += bytes(max(0, min(255, round(c / a * 255))) for c in p[:3])
            out.append(max(0, min(255, round(a * 255))))
        return bytes(out)


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255 for i in (0, 2, 4))


def mix(c0, c1, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def smoothstep(e0, e1, x):
    t = min(max((x - e0) / (e1 - e0), 0.0), 1.0)
    return t * t * (3 - 2 * t)


# ---------------------------------------------------------------------------------------------------------------
# The drawing.

PALETTES = {
    # Calm blue: the everyday icon.
    "normal": {
        "top": hex_colour("#5db4ff"),
        "bottom": hex_colour("#1f63d0"),
        "rim": hex_colour("#123f8f"),
        "glow": hex_colour("#ffe48a"),
        "star": hex_colour("#ffffff"),
        "tips": hex_colour("#fff5d6"),
    },
    # Warm orange to red: something is waiting for the user.
    "highlighted": {
        "top": hex_colour("#ffc24a"),
        "bottom": hex_colour("#e8402a"),
        "rim": hex_colour("#9c2412"),
        "glow": hex_colour("#fff6c0"),
        "star": hex_colour("#ffffff"),
        "tips": hex_colour("#fff4c8"),
    },
}


def geometry(n):
    """Proportions per size: the small images get whole-pixel edges and a bolder star."""
    if n == 16:
        return dict(body=(0, 0, 16, 12), radius=3.5, tail=((2.5, 10.0), (2.0, 15.8), (9.5, 11.0)), rim=1.0,
                    star=(8.0, 6.0, 4.5, 4.5, 2.8), glow=(4.5, 0.5), glint=None, sheen=False, shadow=False)
    if n == 32:
        return dict(body=(1, 2, 31, 24), radius=8.0, tail=((5.5, 21.0), (4.5, 30.8), (16.0, 21.5)), rim=1.5,
                    star=(16.0, 13.0, 7.4, 8.4, 3.0), glow=(10.0, 0.8), glint=None, sheen=True, shadow=False)
    s = n / 256
    return dict(body=(10 * s, 14 * s, 246 * s, 192 * s), radius=62 * s,
                tail=((52 * s, 170 * s), (36 * s, 244 * s), (122 * s, 178 * s)),
                rim=max(1.5, 6 * s), star=(128 * s, 103 * s, 50 * s, 60 * s, 3.4), glow=(80 * s, 0.85),
                glint=(184 * s, 58 * s, 13 * s, 15 * s, 3.2), sheen=True, shadow=True)


def bubble_shape(geo):
    x0, y0, x1, y1 = geo["body"]
    body = sd_round_rect(x0, y0, x1, y1, geo["radius"])
    (ax, ay), (tx, ty), (bx, by) = geo["tail"]
    # The tail starts inside the body and bends down to the left with concave sides, like a drawn bubble.
    left = bezier((ax, ay), (ax + (tx - ax) * 0.1, ay + (ty - ay) * 0.7), (tx, ty), 16)
    right = bezier((tx, ty), (tx + (bx - tx) * 0.45, ty - (ty - by) * 0.3), (bx, by), 16)
    tail = sd_polygon(left + right + [(bx, by)])
    return sd_union(body, tail)


def draw(n, palette):
    geo = geometry(n)
    pal = PALETTES[palette]
    canvas = Canvas(n)
    bubble = bubble_shape(geo)
    x0, y0, x1, y1 = geo["body"]
    tail_tip = geo["tail"][1][1]

    if geo["shadow"]:
        # A soft shadow under the bubble lifts it off light backgrounds.
        blur = n * 0.035
        lifted = sd_shift(bubble, 0, n * 0.02)
        canvas.soft(lambda x, y: 0.32 * (1 - smoothstep(-blur, blur, lifted(x, y))), (0.02, 0.05, 0.15))

    # The rim: a darker outline of the whole bubble, so it reads on light and dark grounds.
    canvas.fill(bubble, lambda x, y: pal["rim"] + (1.0,))

    inner = sd_inset(bubble, geo["rim"])
    span = tail_tip - y0

    def body_paint(x, y):
        return mix(pal["top"], pal["bottom"], (y - y0) / span) + (1.0,)
    canvas.fill(inner, body_paint)

    if geo["sheen"]:
        # A gentle light falling on the upper half of the bubble.
        top = y0 + geo["rim"]
        depth = (y1 - y0) * 0.55

        def sheen_paint(x, y):
            return (1.0, 1.0, 1.0, 0.26 * (1 - smoothstep(0, depth, y - top)))
        canvas.fill(inner, sheen_paint)

    cx, cy, rx, ry, power = geo["star"]
    glow_r, glow_strength = geo["glow"]

    def glow_alpha(x, y):
        t = math.hypot(x - cx, y - cy) / glow_r
        return 0.0 if t >= 1 else glow_strength * (1 - t) ** 1.6
    canvas.soft(glow_alpha, pal["glow"])

    star = sd_polygon(sparkle_points(cx, cy, rx, ry, power))
    reach = max(rx, ry)

    def star_paint(x, y):
        # White-hot at the centre, a touch of the glow's warmth towards the tips.
        return mix(pal["star"], pal["tips"], math.hypot(x - cx, y - cy) / reach) + (1.0,)
    canvas.fill(star, star_paint)

    if geo["glint"]:
        # A second, small spark beside the big one where there is room for it.
        gx, gy, grx, gry, gpower = geo["glint"]
        canvas.fill(sd_polygon(sparkle_points(gx, gy, grx, gry, gpower)), lambda x, y: pal["star"] + (0.9,))
    return canvas


# ---------------------------------------------------------------------------------------------------------------
# File formats.

def png_bytes(w, h, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    stride = w * 4
    raw = b"".join(b"\0" + rgba[row * stride:(row + 1) * stride] for row in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib_bytes(n, rgba):
    """An icon image as a 32-bit DIB: header with doubled height, BGRA rows bottom-up, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in range(n - 1, -1, -1):
        for col in range(n):
            r, g, b, a = rgba[(row * n + col) * 4:(row * n + col) * 4 + 4]
            pixels += bytes((b, g, r, a))
    mask_stride = ((n + 31) // 32) * 4
    mask = bytearray()
    for row in range(n - 1, -1, -1):
        line = bytearray(mask_stride)
        for col in range(n):
            if rgba[(row * n + col) * 4 + 3] == 0:
                line[col // 8] |= 0x80 >> (col % 8)
        mask += line
    return header + bytes(pixels) + bytes(mask)


def ico_bytes(images):
    """images: list of (size, payload) in directory order."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, payloads = b"", b""
    for n, data in images:
        side = 0 if n >= 256 else n
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        payloads += data
        offset += len(data)
    return out + entries + payloads


def contact_sheet(renders):
    """Every image at its own size and magnified to 128 pixels, on a light and a dark ground."""
    cell = 268
    grounds = ((0.95, 0.95, 0.95), (0.17, 0.18, 0.20))
    rows = [(palette, n) for palette in PALETTES for n in SIZES if n < 256]
    width, height = cell * 2 * len(grounds), cell * len(rows)
    sheet = [0] * (width * height * 4)

    def put(x, y, rgb):
        k = (y * width + x) * 4
        sheet[k:k + 4] = [round(c * 255) for c in rgb] + [255]

    for gi, ground in enumerate(grounds):
        for y in range(height):
            for x in range(gi * cell * 2, (gi + 1) * cell * 2):
                put(x, y, ground)
    for ri, (palette, n) in enumerate(rows):
        rgba = renders[(palette, n)]
        scale = max(1, 256 // n)
        for gi, ground in enumerate(grounds):
            for mode, (ox, factor) in enumerate(((gi * cell * 2 + 6, 1), (gi * cell * 2 + cell + 6, scale))):
                for y in range(n * factor):
                    for x in range(n * factor):
                        k = ((y // factor) * n + x // factor) * 4
                        r, g, b, a = (c / 255 for c in rgba[k:k + 4])
                        put(ox + x, ri * cell + 6 + y, mix(ground, (r, g, b), a))
    return png_bytes(width, height, bytes(sheet))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "..", "res")))
    parser.add_argument("--preview")
    args = parser.parse_args()

    renders = {}
    for palette, file_name in (("normal", "lumo.ico"), ("highlighted", "lumo-highlighted.ico")):
        images = []
        for n in SIZES:
            rgba = draw(n, palette).rgba8()
            renders[(palette, n)] = rgba
            images.append((n, png_bytes(n, n, rgba) if n >= 256 else dib_bytes(n, rgba)))
        with open(os.path.join(args.out, file_name), "wb") as f:
            f.write(ico_bytes(images))
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        for (palette, n), rgba in renders.items():
            with open(os.path.join(args.preview, f"{palette}-{n}.png"), "wb") as f:
                f.write(png_bytes(n, n, rgba))
        with open(os.path.join(args.preview, "sheet.png"), "wb") as f:
            f.write(contact_sheet(renders))


if __name__ == "__main__":
    main()
