#!/usr/bin/env python3
"""Prints what the receiver emulator got during the demo and converts its last
picture (PPM) to PNG. Last line: demo: frames=… fps=… audio_frames=… latency_ms_p50=… picture=…"""
import json
import struct
import sys
import zlib


def ppm_to_png(src, dst):
    with open(src, "rb") as f:
        data = f.read()
    parts = []
    pos = 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(parts[1]), int(parts[2])
    pixels = data[pos:pos + width * height * 3]
    raw = b"".join(b"\0" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(dst, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def main():
    summary_path, ppm, png = sys.argv[1:4]
    with open(summary_path) as f:
        s = json.load(f)
    video, audio = s.get("video", {}), s.get("audio", {})
    lat = sorted(x["capture_to_arrival_ms"] for x in s.get("frames", []) if x.get("capture_to_arrival_ms", -1) >= 0)
    p50 = lat[len(lat) // 2] if lat else -1
    picture = "none"
    try:
        ppm_to_png(ppm, png)
        picture = png
    except (OSError, ValueError, IndexError):
        pass
    print("demo: sender %s (%s), %d x %d pictures decoded: %d, framing errors: %d" % (
        s.get("sender_name", "?"), s.get("sender_address", "?"), video.get("width", 0), video.get("height", 0),
        video.get("decoded_pictures", 0), s.get("framing_errors", 0)))
    print("demo: frames=%d fps=%.1f audio_frames=%d latency_ms_p50=%.1f picture=%s" % (
        video.get("frames", 0), video.get("fps", 0.0), audio.get("frames", 0), p50, picture))


if __name__ == "__main__":
    main()
