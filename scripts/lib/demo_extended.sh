# The extended-screen part of the demo: "Extended Screen" chosen from castora's settings
# menu (pointer and keys through XTest), the second monitor awaited, a red window put on it.

# The settings button sits at the main dialog's bottom left corner; the dialog is the
# largest visible window short of the whole screen.
click_settings_button() {
  local window x y screen
  screen="$(xdpyinfo | awk '/dimensions:/ { print $2 }')"
  window="$(xdotool search --onlyvisible --name '' 2>/dev/null | while read -r id; do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "${WIDTH}x${HEIGHT}" = "$screen" ] || echo "$((WIDTH * HEIGHT)) $id"
  done | sort -n | tail -n1 | cut -d' ' -f2)"
  [ -n "$window" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$((X + 20)); y=$((Y + HEIGHT - 20))
  xdotool mousemove "$x" "$y" click 1
}

# switch_extended_screen_on CASTORA_LOG WORK_DIR
switch_extended_screen_on() {
  local log="$1" work="$2"
  click_settings_button || { echo "demo: castora's main dialog not found" >&2; return 1; }
  sleep 0.5
  # Options > Extended Screen
  xdotool key Down Right Return
  for _ in $(seq 1 100); do
    grep -q 'Extend enable:1,screen idx(1)' "$log" 2>/dev/null && break
    sleep 0.2
  done
  grep -q 'Extend enable:1,screen idx(1)' "$log" ||
    { echo "demo: the extended screen did not start (see $log)" >&2; return 1; }
  local monitor
  monitor="$(xrandr --listmonitors | awk 'NR > 2 { print $4, $3; exit }')"
  echo "demo: extended screen on; captured monitor: $monitor ($(grep -o 'screen idx(1)[^ ]*' "$log" | tail -n1))"
  # A red window on the second desktop: what the receiver shows now.
  convert -size 800x600 xc:red "$work/red.png"
  display -geometry +2200+200 "$work/red.png" >/dev/null 2>&1 &
  PIDS+=($!)
}

# report_second_desktop PPM: whether the receiver's last picture shows the red window.
report_second_desktop() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
pos += 1
w, h = int(fields[1]), int(fields[2])
# The red window covers (2200, 200)-(3000, 800) of the desktop: (280, 200)-(1080, 800)
# of the second monitor.
x, y = w * 680 // 1920, h * 500 // 1080
r, g, b = data[pos + (y * w + x) * 3: pos + (y * w + x) * 3 + 3]
seen = r > 180 and g < 80 and b < 80
print("demo: the receiver shows the second desktop: %s (pixel %d,%d = %d,%d,%d)" %
      ("yes, its red window" if seen else "NO", x, y, r, g, b))
sys.exit(0 if seen else 1)
PY
}
