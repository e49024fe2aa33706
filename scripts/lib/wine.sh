# Wine settings shared by scripts/wine-run and the Windows test run.
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
WINE_SERVER_LINGER_SECONDS=60

# wine_environment PREFIX: exports what every Wine program of this project runs with.
wine_environment() {
  if [ ! -x "$WINE64" ] || [ ! -x "$WINESERVER" ]; then
    echo "wine: Wine is not installed ($WINE64 missing); run scripts/setup-windows" >&2
    exit 127
  fi
  export WINEPREFIX="$1"
  export WINEARCH=win64
  export WINEDEBUG="${WINEDEBUG:--all}"
  # No Mono or Gecko prompts; and no debugger on a crash: under a display it opens a
  # crash window and the program (a test, for CTest) waits for it until its time-out.
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
}

# Creates the prefix when missing and makes sure a server detached from the caller's
# output runs for it, with the prefix's background programs (services, devices) started
# by that server rather than by the caller's program, which would hand them its output.
# Callers running in parallel wait for each other on a lock beside the prefix.
wine_prepare_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE64" wineboot --init </dev/null >/dev/null 2>&1 || {
      echo "wine: creating the Wine prefix $WINEPREFIX failed" >&2
      exit 1
    }
    "$WINESERVER" -w  # the set-up's own server ends first
  fi
  # Exit code 0: a new server was started (2: one runs already).
  if setsid "$WINESERVER" -p"$WINE_SERVER_LINGER_SECONDS" </dev/null >/dev/null 2>&1; then
    "$WINE64" wineboot </dev/null >/dev/null 2>&1 || true
  fi
  flock -u 9
  exec 9>&-
}
