#!/usr/bin/env python3
"""Draws the three sample photos of samples/photos/ (PNG, 360 x 480): a sunset over hills, a night
sky over a lake and a garden of round flowers. Plain Python, no libraries: the pictures are ours."""
import math
import pathlib
import struct
import zlib

W, H = 360, 480


def png(path, pixel):
    rows = bytearray()
    for y in range(H):
        rows.append(0)
        for x in range(W):
            rows.extend(bytes(max(0, min(255, int(c))) for c in pixel(x, y)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    pathlib.Path(path).write_bytes(data)


def mix(a, b, t):
    return [a[i] + (b[i] - a[i]) * t for i in range(3)]


def sunset(x, y):
    hill = H * 0.68 + 30 * math.sin(x / 45.0) + 14 * math.sin(x / 13.0)
    if y > hill:
        return mix((40, 90, 40), (15, 45, 20), (y - hill) / (H - hill))
    d = math.hypot(x - 250, y - 260)
    if d < 46:
        return (255, 230 - d, 120)
    sky = mix((250, 120, 60), (80, 40, 120), 1 - y / hill)
    return mix(sky, (255, 200, 120), max(0.0, 1 - d / 160) * 0.6)


def night(x, y):
    shore = H * 0.6
    if y > shore:
        ripple = 0.5 + 0.5 * math.sin(y / 3.0 + math.sin(x / 20.0) * 2)
        moon = max(0.0, 1 - abs(x - 110) / 40.0) * ripple
        return mix((10, 25, 60), (230, 230, 200), moon * 0.7)
    if math.hypot(x - 110, y - 90) < 30:
        return (240, 240, 215)
    star = (x * 7919 + y * 104729) % 997 == 0
    return (255, 255, 255) if star else mix((5, 10, 40), (40, 60, 130), y / shore)


def garden(x, y):
    for i, (cx, cy, r, colour) in enumerate(
        [(80, 120, 50, (230, 70, 120)), (250, 170, 60, (250, 200, 40)), (140, 300, 55, (150, 90, 230)),
         (290, 360, 45, (240, 120, 50)), (70, 420, 40, (240, 240, 250))]):
        d = math.hypot(x - cx, y - cy)
        if d < r * 0.3:
            return (250, 210, 60) if i != 1 else (140, 80, 20)
        if d < r:
            petal = 0.5 + 0.5 * math.cos(8 * math.atan2(y - cy, x - cx))
            return mix(colour, (255, 255, 255), petal * (1 - d / r) * 0.5)
    return mix((60, 150, 60), (30, 90, 40), 0.5 + 0.5 * math.sin(x / 9.0) * math.cos(y / 11.0))


if __name__ == "__main__":
    out = pathlib.Path(__file__).resolve().parent.parent / "samples" / "photos"
    out.mkdir(parents=True, exist_ok=True)
    for name, pixel in [("sunset.png", sunset), ("night_lake.png", night), ("garden.png", garden)]:
        png(out / name, pixel)
