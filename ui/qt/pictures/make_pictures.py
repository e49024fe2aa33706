#!/usr/bin/env python3
"""Draws the main dialog's pictures as 24-bit BMP files (no third-party modules).

Run from this folder: ./make_pictures.py  — it rewrites every *.bmp beside it.
Large set for a 1920-wide scale, small set below; the background serves both.
"""
import math
import os
import struct

PANEL = (234, 234, 234)   # dialog background
BAND = (196, 201, 209)    # title band
BAND_EDGE = (150, 158, 170)
SS = 4                    # supersampling per axis


def write_bmp(path, width, height, pixel):
    row_bytes = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - width * 3)
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def mix(a, b, t):
    return tuple(int(round(a[i] * (1 - t) + b[i] * t)) for i in range(3))


def supersampled(width, height, background, shape):
    """shape(u, v) -> colour or None, with u, v in 0..1 over the picture."""
    def pixel(x, y):
        acc = [0, 0, 0]
        for sy in range(SS):
            for sx in range(SS):
                u = (x + (sx + 0.5) / SS) / width
                v = (y + (sy + 0.5) / SS) / height
                c = shape(u, v) or background
                for i in range(3):
                    acc[i] += c[i]
        return tuple(a // (SS * SS) for a in acc)
    return pixel


def disc(colour, mark):
    def shape(u, v):
        dx, dy = u - 0.5, v - 0.5
        r = math.hypot(dx, dy)
        if r > 0.46:
            return None
        if mark(dx, dy):
            return (255, 255, 255)
        return mix(colour, (0, 0, 0), 0.25) if r > 0.40 else colour
    return shape


def cross(dx, dy):
    return (abs(dx - dy) < 0.07 or abs(dx + dy) < 0.07) and abs(dx) < 0.2 and abs(dy) < 0.2


def bar(dx, dy):
    return abs(dy) < 0.055 and abs(dx) < 0.22


def gear(u, v):
    # Aspect-corrected coordinates around the centre.
    dx, dy = (u - 0.5), (v - 0.5) * 0.86
    r = math.hypot(dx, dy)
    a = math.atan2(dy, dx)
    tooth = 0.5 + 0.5 * math.copysign(1, math.sin(8 * a))
    outer = 0.33 + 0.07 * tooth
    if r < 0.12:
        return None
    if r < outer:
        return (52, 120, 210) if r < outer - 0.03 or tooth else (40, 96, 176)
    return None


def padlock(u, v):
    body = 0.22 <= u <= 0.78 and 0.45 <= v <= 0.88
    if body:
        hole = math.hypot(u - 0.5, v - 0.62) < 0.06 or (abs(u - 0.5) < 0.025 and 0.62 <= v <= 0.76)
        return (60, 60, 60) if hole else (232, 176, 36)
    r = math.hypot(u - 0.5, v - 0.45)
    if v <= 0.45 and 0.15 <= r <= 0.22:
        return (120, 124, 130)
    if 0.45 < v < 0.5 and (0.28 <= u <= 0.35 or 0.65 <= u <= 0.72):
        return (120, 124, 130)
    return None


def background(width, height):
    band = int(height / 8.5)
    def pixel(x, y):
        if y < band:
            return BAND
        if y == band:
            return BAND_EDGE
        if x == 0 or y == height - 1 or x == width - 1:
            return BAND_EDGE
        return PANEL
    return pixel


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    def out(name):
        return os.path.join(here, name)
    write_bmp(out("background.bmp"), 643, 308, background(643, 308))
    for suffix, s, gear_size, lock in (("large", 26, (36, 31), 74), ("small", 18, (26, 22), 52)):
        write_bmp(out("close_%s.bmp" % suffix), s, s, supersampled(s, s, BAND, disc((220, 50, 47), cross)))
        write_bmp(out("minimise_%s.bmp" % suffix), s, s, supersampled(s, s, BAND, disc((240, 190, 30), bar)))
        gw, gh = gear_size
        write_bmp(out("settings_%s.bmp" % suffix), gw, gh, supersampled(gw, gh, PANEL, gear))
        write_bmp(out("padlock_%s.bmp" % suffix), lock, lock, supersampled(lock, lock, PANEL, padlock))


if __name__ == "__main__":
    main()
