# Services the tests and the demo need, started privately and stopped by PID.
# Source this file; call start_xvfb / start_pulse, and stop_services on exit.

CASTORA_SERVICE_PIDS=()
CASTORA_SERVICES_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# start_xvfb DISPLAY_NUMBER|auto [WIDTHxHEIGHTxDEPTH]: a private X display; exports DISPLAY.
# "auto" lets the server pick a free display number, so that two runs at the same time
# never share one X server (X sockets in /tmp are seen from every network namespace).
start_xvfb() {
  local num="$1" geometry="${2:-1920x1080x24}"
  if [ "$num" = auto ]; then
    local fifo
    fifo="$(mktemp -u /tmp/castora-xvfb.XXXXXX)"
    mkfifo "$fifo"
    # -noreset: the server keeps its state while test programs come and go.
    Xvfb -displayfd 3 -noreset -screen 0 "$geometry" -nolisten tcp +extension RANDR +extension MIT-SHM \
      3>"$fifo" >/dev/null 2>&1 &
    CASTORA_SERVICE_PIDS+=($!)
    num="$(timeout 10 head -n1 "$fifo" || true)"
    rm -f "$fifo"
    [ -n "$num" ] || { echo "services: Xvfb did not start" >&2; return 1; }
  else
    Xvfb ":$num" -screen 0 "$geometry" -nolisten tcp +extension RANDR +extension MIT-SHM >/dev/null 2>&1 &
    CASTORA_SERVICE_PIDS+=($!)
  fi
  export DISPLAY=":$num"
  for _ in $(seq 1 100); do
    [ -S "/tmp/.X11-unix/X$num" ] && xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "services: Xvfb :$num did not start" >&2
  return 1
}

# start_xorg_dummy DIR: a private Xorg with the dummy video driver (outputs DUMMY0 to
# DUMMY15 that take added modes, a screen that can grow), on a display number the server
# picks; exports CASTORA_DUMMY_DISPLAY. Runs as root without a GPU or a VT.
start_xorg_dummy() {
  local dir="$1" fifo num
  mkdir -p "$dir" "$dir/conf.d"
  fifo="$(mktemp -u /tmp/castora-xorg.XXXXXX)"
  mkfifo "$fifo"
  Xorg -displayfd 3 -config "$CASTORA_SERVICES_ROOT/tests/support/xorg-dummy.conf" -configdir "$dir/conf.d" \
    -logfile "$dir/xorg.log" \
    -noreset -nolisten tcp -novtswitch -sharevts 3>"$fifo" >/dev/null 2>&1 &
  CASTORA_SERVICE_PIDS+=($!)
  num="$(timeout 20 head -n1 "$fifo" || true)"
  rm -f "$fifo"
  [ -n "$num" ] || { echo "services: Xorg (dummy driver) did not start (see $dir/xorg.log)" >&2; return 1; }
  export CASTORA_DUMMY_DISPLAY=":$num"
  for _ in $(seq 1 100); do
    DISPLAY=":$num" xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "services: Xorg :$num did not answer" >&2
  return 1
}

# start_pulse DIR: a private PulseAudio daemon with only null sinks; exports PULSE_SERVER.
start_pulse() {
  local dir="$1"
  mkdir -p "$dir/runtime" "$dir/state"
  export PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --log-target=file:"$dir/pulse.log" \
    --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    --load="module-null-sink sink_name=speakers sink_properties=device.description=Speakers" \
    --load="module-always-sink" >/dev/null 2>&1 &
  CASTORA_SERVICE_PIDS+=($!)
  export PULSE_SERVER="unix:$dir/native"
  for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "services: PulseAudio did not start (see $dir/pulse.log)" >&2
  return 1
}

stop_services() {
  local pid
  for pid in "${CASTORA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${CASTORA_SERVICE_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  CASTORA_SERVICE_PIDS=()
}
