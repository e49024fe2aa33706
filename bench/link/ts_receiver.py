#!/usr/bin/env python3
"""Receives FFmpeg's MPEG-TS stream on a TCP port and writes one line per video picture:
arrival time (ms since the epoch) and capture-to-arrival in ms, from the picture's PTS,
which FFmpeg set to the capture's wall-clock time (-use_wallclock_as_timestamps 1 -copyts).

    ts_receiver.py PORT OUTPUT_FILE
"""
import socket
import sys
import time

WRAP = 1 << 33  # PTS counts 90 kHz ticks modulo 2^33


def pts_of(pes):
    if len(pes) < 14 or pes[0:3] != b"\x00\x00\x01" or not (pes[7] & 0x80):
        return None
    p = pes[9:14]
    return ((p[0] >> 1) & 7) << 30 | p[1] << 22 | (p[2] >> 1) << 15 | p[3] << 7 | (p[4] >> 1)


def main():
    port, out_path = int(sys.argv[1]), sys.argv[2]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(1)
    conn, _ = server.accept()
    buffer = b""
    with open(out_path, "w") as out:
        while True:
            data = conn.recv(1 << 16)
            if not data:
                break
            buffer += data
            now = time.time()
            while len(buffer) >= 188:
                packet, buffer = buffer[:188], buffer[188:]
                if packet[0] != 0x47 or not (packet[1] & 0x40):  # sync byte; payload unit start
                    continue
                pid = (packet[1] & 0x1F) << 8 | packet[2]
                if pid < 0x100:
                    continue
                adaptation = (packet[3] >> 4) & 3
                offset = 4 + (1 + packet[4] if adaptation in (2, 3) else 0)
                pes = packet[offset:]
                if len(pes) < 4 or pes[3] < 0xE0 or pes[3] > 0xEF:  # video streams only
                    continue
                pts = pts_of(pes)
                if pts is None:
                    continue
                ticks = (int(now * 90000) - pts) % WRAP
                latency = (ticks - WRAP if ticks > WRAP // 2 else ticks) / 90.0  # signed: FFmpeg's stamp may be late
                out.write("%.1f %.1f\n" % (now * 1000, latency))
            out.flush()


if __name__ == "__main__":
    main()
