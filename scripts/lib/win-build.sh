# How scripts/setup-windows builds one library into the cache: source it, set WIN_DEPS,
# RECIPE and SETUP_NAME, then call build_library. The set-up steps report themselves
# through step, and any failure names the step it happened in (setup_failure_trap).

# step TEXT: what the set-up does now; printed, and named again if it fails.
step() { current_step="$1"; echo "${SETUP_NAME}: $1"; }
current_step="start"

# setup_failure_trap: prints the failed step, the command and its line on any failure,
# functions and subshells included (set -E), before errexit ends the script.
setup_failure_trap() {
  set -E
  trap 'echo "${SETUP_NAME}: FAILED at step: ${current_step} (exit $?, line ${LINENO}: ${BASH_COMMAND})" >&2' ERR
}

source_version() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V | tail -1; }

# point_install_at PREFIX FINAL: text files of an install (pkg-config, libtool and CMake
# files) name the prefix they were installed to; they are pointed at the final folder.
# An install without any such file (a DLL and its headers) has nothing to rewrite.
point_install_at() {
  local prefix="$1" final="$2" files status=0
  files="$(grep -rlIF -- "$prefix" "$prefix")" || status=$?
  [ "$status" -le 1 ] || { echo "${SETUP_NAME}: reading the install in $prefix failed" >&2; return 1; }
  [ -n "$files" ] || return 0
  while IFS= read -r file; do
    sed -i "s|$prefix|$final|g" "$file"
  done <<<"$files"
}

# build_library NAME SOURCE-PACKAGE FLAGS BUILD-FUNCTION
# Calls BUILD-FUNCTION SOURCE-DIR DESTINATION-PREFIX FLAGS inside a fresh temporary folder,
# in a subshell (build functions change folder). SOURCE-PACKAGE "-" builds GoogleTest from
# the host's sources. Needs WIN_DEPS (the cache) and RECIPE.
build_library() {
  local name="$1" package="$2" flags="$3" build="$4"
  local version stamp final tmp
  if [ "$package" = "-" ]; then
    version="$(dpkg-query -W -f='${Version}' googletest)"
  else
    version="$(source_version "$package")"
    [ -n "$version" ] || { current_step="finding the Debian source of $package"; return 1; }
  fi
  stamp="$package $version | $flags | recipe $RECIPE"
  final="$WIN_DEPS/$name"
  if [ -f "$final/castora-stamp" ] && [ "$(cat "$final/castora-stamp")" = "$stamp" ]; then
    echo "${SETUP_NAME}: $name $version up to date"
    return 0
  fi
  tmp="$(mktemp -d "$WIN_DEPS/.build-$name.XXXXXX")"
  local started=$SECONDS
  if [ "$package" != "-" ]; then
    step "fetching the source of $package $version"
    (cd "$tmp" && apt-get source -qq "$package=$version" >/dev/null 2>"$tmp/fetch.log") || {
      cat "$tmp/fetch.log" >&2; return 1; }
  fi
  step "building $name $version"
  local src
  src="$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)"
  [ "$package" = "-" ] && src=/usr/src/googletest
  if ! ("$build" "$src" "$tmp/prefix" "$flags") >"$tmp/build.log" 2>&1; then
    tail -40 "$tmp/build.log" >&2
    echo "${SETUP_NAME}: the full log of $name is in $tmp/build.log" >&2
    return 1
  fi
  step "pointing the install of $name at $final"
  point_install_at "$tmp/prefix" "$final"
  echo "$stamp" >"$tmp/prefix/castora-stamp"
  step "moving $name into place"
  rm -rf "$final"
  mv "$tmp/prefix" "$final"
  rm -rf "$tmp"
  echo "${SETUP_NAME}: $name built in $((SECONDS - started)) s"
}
