# The build trees of the scripts, configured the same way wherever a script needs one, with
# Ninja. A tree that an earlier configuration made with another generator is configured
# anew (CMake refuses to switch generators).

# configure_tree DIR CMAKE-OPTIONS...: configures the source tree into DIR with Ninja.
configure_tree() {
  local dir="$1"
  shift
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# The Linux tree of the program, the demo and the main suite.
configure_linux_tree() { configure_tree "${1:-build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo; }

# The sanitizer trees carry line tables only (stack traces keep file and line), and their
# test programs share a precompiled header.
configure_asan_tree() {
  configure_tree "${1:-build-asan}" -DCMAKE_BUILD_TYPE=Debug -DCASTORA_SANITIZE=ON -DCASTORA_BUILD_UI=ON \
    -DCASTORA_DEBUG_INFO=lines -DCASTORA_TEST_PRECOMPILED_HEADER=ON
}
configure_tsan_tree() {
  configure_tree "${1:-build-tsan}" -DCMAKE_BUILD_TYPE=Debug -DCASTORA_TSAN=ON -DCASTORA_BUILD_UI=OFF \
    -DCASTORA_DEBUG_INFO=lines -DCASTORA_TEST_PRECOMPILED_HEADER=ON
}

# configure_windows_tree DIR LINUX-BUILD-DIR: the Windows tree, cross-compiled with
# mingw-w64 against the libraries of scripts/setup-windows. Its programs run under Wine,
# where no debugger reads debugging information (and the setup file ships them stripped):
# the objects carry none, which makes them build and link far faster.
configure_windows_tree() {
  configure_tree "$1" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCASTORA_DEBUG_INFO=none -DCASTORA_LINUX_BUILD_DIR="$2"
}
