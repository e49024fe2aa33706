#!/usr/bin/env python3
"""Draws the program's icon (a blue screen casting to a receiver) as a .ico file with a
32 x 32 and a 16 x 16 picture, 32 bits per pixel. usage: make_icon.py <output.ico>"""
import struct
import sys

BLUE = (48, 97, 153)
GREEN = (95, 186, 125)
WHITE = (255, 255, 255)


def pixel(x, y, size):
    u, v = (x + 0.5) / size, (y + 0.5) / size
    if 0.08 <= u <= 0.92 and 0.12 <= v <= 0.72:            # the screen
        inner = 0.16 <= u <= 0.84 and 0.2 <= v <= 0.64
        return WHITE if inner else BLUE
    if 0.42 <= u <= 0.58 and 0.72 < v <= 0.84:              # the stand
        return BLUE
    if 0.25 <= u <= 0.75 and 0.84 < v <= 0.92:              # the foot
        return GREEN
    return None


def picture(size):
    rows = bytearray()
    mask_row_bytes = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in range(size - 1, -1, -1):                       # bottom-up rows
        bits = 0
        for x in range(size):
            colour = pixel(x, y, size)
            if colour is None:
                rows += bytes((0, 0, 0, 0))
                bits |= 1 << (size - 1 - x) if size <= 32 else 0
            else:
                r, g, b = colour
                rows += bytes((b, g, r, 255))
        mask += bits.to_bytes((size + 7) // 8, "big").ljust(mask_row_bytes, b"\0")
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(rows) + len(mask), 0, 0, 0, 0)
    return header + rows + mask


def main(output):
    sizes = (32, 16)
    images = [picture(s) for s in sizes]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(output, "wb") as f:
        f.write(data + b"".join(images))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
