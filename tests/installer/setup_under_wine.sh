#!/usr/bin/env bash
# Installs the setup file silently into the test run's Wine prefix (an install folder under
# the test's own temporary folder), checks what it installed, starts the installed program
# and waits for its main dialog, closes it as Windows asks a program to close (WM_CLOSE to
# its windows), then uninstalls silently and checks that nothing of it is left.
#   setup_under_wine.sh <wine-run> <castora-setup.exe> <the castora.exe it holds>
set -euo pipefail
wine_run="$1" setup_file="$2" built_program="$3"
max_wait_steps=300   # of 0.1 s: a loaded machine's Wine is slow to start a program
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Castora'
source "$(dirname "$0")/../../scripts/lib/wine.sh"
source "$(dirname "$0")/../../scripts/lib/netns.sh"
require_loopback_namespace setup_under_wine.sh  # it starts the installed program

fail() { echo "setup test: $*" >&2; exit 1; }
wait_for() {  # wait_for DESCRIPTION COMMAND...: polls COMMAND until it succeeds
  local what="$1"; shift
  for _ in $(seq "$max_wait_steps"); do "$@" && return 0; sleep 0.1; done
  fail "timed out waiting for: $what"
}

work="$(mktemp -d "${CASTORA_TEST_TMP:-/tmp}/setup-test.XXXXXX")"
program_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
install_dir="$work/Castora"

"$wine_run" "$setup_file" /S "/D=$(winepath_of "$install_dir")" </dev/null 2>"$work/setup.log" || fail "the setup file failed ($?)"
for file in castora.exe virtmon.dll libopenh264.dll uninstall.exe \
            licences/x264.txt licences/lame.txt licences/ffmpeg.txt licences/openh264.txt; do
  [ -s "$install_dir/$file" ] || fail "$file is not installed"
done
cmp -s "$built_program" "$install_dir/castora.exe" || fail "castora.exe differs from the built one"
start_menu_link="$(find "${WINEPREFIX:?run through scripts/run-win-tests}/drive_c/users" -path '*/Start Menu/Programs/Castora.lnk' | head -1)"
[ -n "$start_menu_link" ] || fail "no Start-menu entry"
uninstall_command="$("$wine_run" reg query "$uninstall_key" /v QuietUninstallString </dev/null 2>/dev/null \
  | tr -d '\r' | sed -n 's/^ *QuietUninstallString *REG_SZ *//p')"
[ "$uninstall_command" = "\"$(winepath_of "$install_dir")\\uninstall.exe\" /S" ] ||
  fail "the uninstaller is not registered for the user (got: $uninstall_command)"

# The installed program: its main dialog appears on the display (Wine names each window's
# process on it), then WM_CLOSE ends it with exit code 0.
(cd "$install_dir" && exec "$wine_run" "$install_dir/castora.exe") </dev/null >"$work/castora.log" 2>&1 &
program_pid=$!
# scripts/wine-run runs the Windows program as its child.
program_window() {
  local windows_program
  windows_program="$(pgrep -P "$program_pid" | head -1)" || return 1
  xdotool search --onlyvisible --pid "$windows_program" >/dev/null 2>&1
}
wait_for "the installed program's main dialog" program_window
"$wine_run" taskkill /im castora.exe </dev/null >/dev/null 2>&1 || fail "taskkill found no castora.exe"
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for "the installed program to end after WM_CLOSE" program_ended
status=0; wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || { cat "$work/castora.log" >&2; fail "the program ended with $status after WM_CLOSE"; }

# The uninstaller copies itself away and returns at once: wait for its work.
uninstaller="${uninstall_command%\" /S}"
"$wine_run" "${uninstaller#\"}" /S </dev/null || fail "the uninstaller failed ($?)"
install_dir_gone() { [ ! -e "$install_dir" ]; }
wait_for "the uninstaller to remove $install_dir" install_dir_gone
[ ! -e "$start_menu_link" ] || fail "the Start-menu entry is left"
if "$wine_run" reg query "$uninstall_key" </dev/null >/dev/null 2>&1; then fail "the uninstall entry is left"; fi
echo "setup test: installed, started, closed and uninstalled"
