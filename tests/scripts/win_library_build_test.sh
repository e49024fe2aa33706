#!/usr/bin/env bash
# build_library against an empty cache, with the package manager and the build replaced by
# functions: installs with and without text files naming the build prefix, a failing
# build, and a second run that finds the library up to date.
set -euo pipefail
library="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run_setup BUILD-FUNCTION: one set-up script run, as setup-windows runs (errexit, pipefail,
# the failure trap), against the cache in $work/cache; its output in $work/out and $work/err.
run_setup() {
  local build="$1"
  bash -c '
    set -euo pipefail
    SETUP_NAME=fake-setup WIN_DEPS="$2" RECIPE=1
    source "$1"
    setup_failure_trap
    source_version() { echo 1.0-1; }
    apt-get() { mkdir -p fake-1.0; }   # "apt-get source": an unpacked source folder
    # A DLL and its headers: no text file names the build prefix.
    dll_only() { mkdir -p "$2/bin" "$2/include"; printf "MZ\0\1\2" >"$2/bin/fake.dll"; echo "int f();" >"$2/include/fake.h"; }
    # A static library with a pkg-config file that names the build prefix.
    with_pc() { mkdir -p "$2/lib/pkgconfig"; printf "prefix=%s\nlibdir=\${prefix}/lib\n" "$2" >"$2/lib/pkgconfig/fake.pc"; }
    failing() { echo "compiler error"; return 2; }
    mkdir -p "$WIN_DEPS"
    build_library fake fakepkg "--flag" "$3"
    echo "setup done"
  ' bash "$library" "$work/cache" "$build" >"$work/out" 2>"$work/err"
}

# A DLL-only install (the first build on a fresh machine) completes and is stamped.
rm -rf "$work/cache"
run_setup dll_only || fail "a DLL-only install failed: $(cat "$work/err")"
grep -q "setup done" "$work/out" || fail "the set-up stopped after a DLL-only install"
[ -f "$work/cache/fake/bin/fake.dll" ] || fail "the DLL is not in the cache"
[ "$(cat "$work/cache/fake/castora-stamp" 2>/dev/null)" = "fakepkg 1.0-1 | --flag | recipe 1" ] ||
  fail "the stamp is missing or wrong"
# A second run trusts the stamp.
run_setup failing || fail "an up-to-date library was built again"
grep -q "fake 1.0-1 up to date" "$work/out" || fail "the second run did not report the library up to date"

# Text files naming the build prefix are pointed at the final folder.
rm -rf "$work/cache"
run_setup with_pc || fail "an install with a .pc file failed: $(cat "$work/err")"
grep -qx "prefix=$work/cache/fake" "$work/cache/fake/lib/pkgconfig/fake.pc" ||
  fail "the .pc file still names the build prefix: $(cat "$work/cache/fake/lib/pkgconfig/fake.pc")"

# A failing build names its step, shows the log's end, and leaves nothing the next run trusts.
rm -rf "$work/cache"
if run_setup failing; then fail "a failing build was reported as success"; fi
grep -q "FAILED at step: building fake 1.0-1" "$work/err" || fail "the failed step is not named: $(cat "$work/err")"
grep -q "compiler error" "$work/err" || fail "the build log's end is not shown"
[ ! -e "$work/cache/fake" ] || fail "a failed build left a folder in the cache"

[ "$failures" -eq 0 ] && echo "win library build steps: all cases passed"
exit $((failures > 0))
