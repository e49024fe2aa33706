#!/usr/bin/env bash
# Runs a Windows test program under Wine on a private X display of the given size: the
# Wine server of the suite's prefix is ended first and again afterwards, so that this run's
# desktop has this display's size and the next test's server the suite's own display.
#   run_on_desktop.sh <width>x<height> <wine-run> <test.exe> [test program options...]
# The test program finds the width it should see in CASTORA_EXPECTED_DESKTOP_WIDTH.
# With CASTORA_UI_LOCALE set (en_US.UTF-8, zh_CN.UTF-8) the programs run in that locale,
# built here into the run's folder when the system has none of that name; the test program
# finds the language it should see in CASTORA_EXPECTED_UI_LANGUAGE (en, zh).
set -euo pipefail
geometry="$1" wine_run="$2" test_exe="$3"
shift 3
here="$(cd "$(dirname "$0")/../../../scripts" && pwd)"
source "$here/lib/services.sh"
source "$here/lib/wine.sh"
source "$here/lib/netns.sh"
require_loopback_namespace run_on_desktop.sh

end_wine_server() { WINEPREFIX="${CASTORA_WINEPREFIX:-}" wine_end_server; }
cleanup() {
  end_wine_server
  stop_services
}
trap cleanup EXIT

end_wine_server
start_xvfb auto "${geometry}x24"
export CASTORA_EXPECTED_DESKTOP_WIDTH="${geometry%%x*}"
if [ -n "${CASTORA_UI_LOCALE:-}" ]; then
  if ! locale -a 2>/dev/null | grep -qix "$(echo "$CASTORA_UI_LOCALE" | sed 's/UTF-8/utf8/')"; then
    LOCPATH="$(mktemp -d "${CASTORA_TEST_TMP:-/tmp}/locale.XXXXXX")"
    localedef -i "${CASTORA_UI_LOCALE%%.*}" -f UTF-8 "$LOCPATH/$CASTORA_UI_LOCALE" >/dev/null 2>&1 || true
    export LOCPATH
  fi
  export LANG="$CASTORA_UI_LOCALE" LC_ALL="$CASTORA_UI_LOCALE"
  export CASTORA_EXPECTED_UI_LANGUAGE="${CASTORA_UI_LOCALE%%_*}"
fi
"$wine_run" "$test_exe" "$@"
