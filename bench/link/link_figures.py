#!/usr/bin/env python3
"""Figures of one run of the link benchmark.

    link_figures.py castora SUMMARY.json T0 T1 T2
    link_figures.py ffmpeg PICTURES.txt T0 T1 T2

T0..T1: the measured time (motion, or a still screen), T1..T2: after the motion stopped;
all in ms of the day (castora: local time of day as the frame stamps) or since the epoch
(ffmpeg: as the receiver wrote them). Prints key=value pairs: pictures per second
arriving, capture-to-arrival p50/p90/p99 over T0..T1, and the time after T1 until every
later picture arrived within 200 ms (recovery_ms; -1 when never).
"""
import json
import sys


def percentile(values, p):
    if not values:
        return -1
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


def pictures_castora(path):
    frames = json.load(open(path))["frames"]
    by_stamp = {}
    for f in frames:
        if f["capture_start"] == 0:
            continue
        key = f["timestamp"]
        latency = f["arrival"] - f["capture_start"]
        # A picture's last unit decides when it could be shown.
        if key not in by_stamp or f["arrival"] > by_stamp[key][0]:
            by_stamp[key] = (f["arrival"], latency)
    return sorted(by_stamp.values())


def pictures_ffmpeg(path):
    pictures = []
    for line in open(path):
        a, l = line.split()
        pictures.append((float(a), float(l)))
    return pictures


def main():
    kind, path, t0, t1, t2 = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
    pictures = pictures_castora(path) if kind == "castora" else pictures_ffmpeg(path)
    window = [l for a, l in pictures if t0 <= a < t1]
    after = [(a, l) for a, l in pictures if t1 <= a < t2]
    recovery = -1
    if after:
        late = [a for a, l in after if l >= 200]
        recovery = 0 if not late else (late[-1] - t1 if late[-1] < t2 - 1000 else -1)
    fps = len(window) * 1000.0 / (t1 - t0) if t1 > t0 else 0
    print("fps=%.1f p50=%.0f p90=%.0f p99=%.0f recovery_ms=%.0f pictures=%d" % (
        fps, percentile(window, 50), percentile(window, 90), percentile(window, 99), recovery, len(window)))


if __name__ == "__main__":
    main()
