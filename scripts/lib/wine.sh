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
  # Quiet, but for the loader's errors: a program whose DLLs cannot be loaded otherwise ends
  # with status 53 before its main without a word.
  export WINEDEBUG="${WINEDEBUG:--all,err+module}"
  # No Mono or Gecko prompts; and no debugger on a crash: under a display it opens a
  # crash window and the program (a test, for CTest) waits for it until its time-out.
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
}

# wine_end_server: ends the prefix's Wine server and every program of it, and waits until
# the server is gone. A program started while a killed server is still shutting down joins
# that server and is killed with it at once, without a word.
wine_end_server() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
}

# wine_status_meaning STATUS: what an exit status of a Wine program tells, when it tells
# more than the program's own code.
wine_status_meaning() {
  case "$1" in
    53) echo " (Wine could not load the program or one of its DLLs)" ;;
    5) echo " (an access violation: the program crashed)" ;;
    1[2-5][0-9]) echo " (killed by signal $(($1 - 128)))" ;;
    *) echo "" ;;
  esac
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
  wine_link_cjk_fonts
  flock -u 9
  exec 9>&-
}

# The Chinese font of the host (fonts-noto-cjk) for the prefix's user-interface fonts, once
# per prefix: the fonts dialogs name ("MS Shell Dlg" and the faces Wine maps it to) link
# to it for the glyphs they lack, and the Chinese faces Windows has ("宋体", "微软雅黑") are
# replaced by it. Without it Chinese texts show as boxes.
WINE_CJK_FONT_FILE=NotoSansCJK-Regular.ttc
WINE_CJK_FONT_FACE="Noto Sans CJK SC"
WINE_LINKED_UI_FONTS=("MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Microsoft Sans Serif" "Segoe UI")
WINE_REPLACED_CJK_FONTS=("宋体" "SimSun" "微软雅黑" "Microsoft YaHei")
wine_link_cjk_fonts() {
  local stamp="$WINEPREFIX/.castora-cjk-fonts" reg font
  [ -f "$stamp" ] && return 0
  reg="$(mktemp /tmp/castora-fonts.XXXXXX.reg)"
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
    for font in "${WINE_LINKED_UI_FONTS[@]}"; do
      # REG_MULTI_SZ "file,face": UTF-16LE, each text and the list ended by a zero.
      printf '"%s"=hex(7):%s\r\n' "$font" \
        "$(printf '%s,%s\0\0' "$WINE_CJK_FONT_FILE" "$WINE_CJK_FONT_FACE" | iconv -t UTF-16LE | od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//; s/,$//')"
    done
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for font in "${WINE_REPLACED_CJK_FONTS[@]}"; do
      printf '"%s"="%s"\r\n' "$font" "$WINE_CJK_FONT_FACE"
    done
  } | iconv -f UTF-8 -t UTF-16 >"$reg"  # with the byte-order mark regedit reads Unicode by
  if "$WINE64" regedit /S "$(winepath_of "$reg")" </dev/null >/dev/null 2>&1; then
    touch "$stamp"
  else
    echo "wine: linking the Chinese font into $WINEPREFIX failed (Chinese texts show as boxes)" >&2
  fi
  rm -f "$reg"
}

# winepath_of FILE: the Windows form of a host path (drive Z: is the root).
winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

# wine_private_local_app_data ROOT: prepares the prefix (wine_prepare_prefix) with its
# local application-data folder read from %CASTORA_TEST_LOCAL_APPDATA% (a REG_EXPAND_SZ
# shell folder, which Wine expands in each process), and exports CASTORA_TEST_APP_DATA_ROOT
# so that scripts/wine-run points the variable at a fresh folder under ROOT for each
# program; the prefix's own background programs get ROOT/shared. Test programs running side
# by side then never see each other's settings files, while the program still asks the
# shell for the folder as it does on Windows.
wine_private_local_app_data() {
  local root="$1"
  mkdir -p "$root/shared"
  CASTORA_TEST_LOCAL_APPDATA="$(winepath_of "$root/shared")" wine_prepare_prefix
  "$WINE64" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
    /v 'Local AppData' /t REG_EXPAND_SZ /d '%CASTORA_TEST_LOCAL_APPDATA%' /f </dev/null >/dev/null 2>&1
  export CASTORA_TEST_APP_DATA_ROOT="$root"
}

# wine_namespace_adapter: a network adapter for Windows programs inside the loopback-only
# namespace (Windows lists no loopback adapter): a veth pair that exists only there, one end
# with an address; broadcasts sent there reach this namespace's own sockets. Exports its
# address as CASTORA_TEST_ADAPTER_IPV4.
WINE_ADAPTER=castora-t0
WINE_ADAPTER_PEER=castora-t1
WINE_ADAPTER_IPV4=10.251.0.1
WINE_ADAPTER_PREFIX_LENGTH=24
wine_namespace_adapter() {
  ip link add "$WINE_ADAPTER" type veth peer name "$WINE_ADAPTER_PEER"
  ip addr add "$WINE_ADAPTER_IPV4/$WINE_ADAPTER_PREFIX_LENGTH" dev "$WINE_ADAPTER"
  ip link set "$WINE_ADAPTER" up
  ip link set "$WINE_ADAPTER_PEER" up
  export CASTORA_TEST_ADAPTER_IPV4="$WINE_ADAPTER_IPV4"
}
