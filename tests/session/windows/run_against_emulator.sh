#!/usr/bin/env bash
# Runs the Windows session test program under Wine against the Linux receiver emulator
# on 127.0.0.1 and checks what the emulator recorded. Run inside the loopback-only
# network namespace (the emulator takes the receiver's fixed ports).
#   run_against_emulator.sh <receiver-emu> <wine-run> <test.exe> <work folder>
#                           [media|none [emulator options...]]
# "media" (the default) checks the emulator's record of the media test; "sound" that it
# decoded the MP3 frames of a captured sound; "whole@X,Y=RRGGBB" that it decoded both
# streams of a whole run and that its last picture (--picture=…ppm among the emulator
# options) has about that colour at X,Y; "video@X,Y=RRGGBB" the same for the pictures
# alone (a run without sound); "frozen" that the sender closed its control channel while
# the emulator was frozen (and prints how long after the freeze); "none" leaves the
# verdict to the test program.
set -euo pipefail
source "$(dirname "$0")/../../../scripts/lib/netns.sh"
require_loopback_namespace run_against_emulator.sh
emulator="$1" wine_run="$2" test_exe="$3" work="$4"
checks="${5:-media}"
shift $(( $# < 5 ? $# : 5 ))
control_port=11102
max_wait_steps=100   # of 0.1 s

if [ ! -x "$emulator" ]; then
  echo "the Linux receiver emulator $emulator is missing: build the Linux tree first" >&2
  exit 1
fi
rm -rf "$work"; mkdir -p "$work"
"$emulator" --record-dir="$work" --quiet "$@" >"$work/emulator.log" 2>&1 &
emulator_pid=$!
trap 'kill "$emulator_pid" 2>/dev/null || true' EXIT
for _ in $(seq "$max_wait_steps"); do
  (exec 3<>"/dev/tcp/127.0.0.1/$control_port") 2>/dev/null && break
  sleep 0.1
done

status=0
"$wine_run" "$test_exe" || status=$?
kill -TERM "$emulator_pid"
wait "$emulator_pid" || true
trap - EXIT
[ "$status" -eq 0 ] || { echo "the Windows test program failed ($status)" >&2; exit "$status"; }
if [ "${checks%%@*}" = whole ] || [ "${checks%%@*}" = video ]; then
  picture=""
  for option in "$@"; do [ "${option#--picture=}" = "$option" ] || picture="${option#--picture=}"; done
  python3 - "$work/summary.json" "$picture" "${checks#*@}" "${checks%%@*}" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
where, colour = sys.argv[3].split("=")
with_sound = sys.argv[4] == "whole"
x, y = (int(v) for v in where.split(","))
expected = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
tolerance = 24  # the round trip through I420 and H.264

def pixel(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width = int(fields[1])
    offset = pos + 1 + (y * width + x) * 3
    return tuple(data[offset:offset + 3])

got = pixel(sys.argv[2]) if sys.argv[2] else None
checks = [
    ("connected", s["connections"] >= 1),
    ("pictures decoded", s["video"]["decoded_pictures"] >= 20),
    ("MP3 frames decoded", not with_sound or s["audio"]["frames"] >= 60),
    ("no framing errors", s["framing_errors"] == 0),
    ("window colour in the last picture", got is not None and all(abs(a - b) <= tolerance for a, b in zip(got, expected))),
]
failed = [name for name, ok in checks if not ok]
for name in failed:
    print("emulator check failed:", name, file=sys.stderr)
if failed:
    print(json.dumps({k: s[k] for k in ("connections", "video", "audio", "framing_errors")}), "pixel", got, file=sys.stderr)
sys.exit(1 if failed else 0)
PY
  exit $?
fi
if [ "$checks" = frozen ]; then
  python3 - "$work/summary.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
frozen = s["frozen"]
if frozen["sender_gone_after_ms"] < 0:
    print("emulator check failed: the sender did not leave the frozen receiver", json.dumps(frozen), file=sys.stderr)
    sys.exit(1)
print("receiver silent until every channel closed: %.0f ms" % frozen["sender_gone_after_ms"])
PY
  exit $?
fi
if [ "$checks" = sound ]; then
  python3 - "$work/summary.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
checks = [
    ("connected", s["connections"] >= 1),
    ("MP3 frames decoded", s["audio"]["frames"] >= 80),
    ("no framing errors", s["framing_errors"] == 0),
]
failed = [name for name, ok in checks if not ok]
for name in failed:
    print("emulator check failed:", name, file=sys.stderr)
if failed:
    print(json.dumps({k: s[k] for k in ("connections", "audio", "framing_errors")}), file=sys.stderr)
sys.exit(1 if failed else 0)
PY
  exit $?
fi
[ "$checks" = media ] || exit 0

python3 - "$work/summary.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
checks = [
    ("connected", s["connections"] >= 1),
    ("sender name (the account's)", s["sender_name"] != ""),
    ("sender station", s["sender_station"] == 42),
    ("video frames", s["video"]["frames"] == 12),
    ("decoded pictures", s["video"]["decoded_pictures"] == 12),
    ("picture size", (s["video"]["width"], s["video"]["height"]) == (320, 240)),
    ("audio packets", s["audio"]["packets"] == 24),
    ("no framing errors", s["framing_errors"] == 0),
    ("picture size announced", (s["sync_screen"]["width"], s["sync_screen"]["height"]) == (320, 240)),
]
failed = [name for name, ok in checks if not ok]
for name in failed:
    print("emulator check failed:", name, file=sys.stderr)
if failed:
    print(json.dumps({k: s[k] for k in ("connections", "sender_name", "video", "audio", "framing_errors")}),
          file=sys.stderr)
sys.exit(1 if failed else 0)
PY
