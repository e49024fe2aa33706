# The cache of Windows libraries built by scripts/setup-windows, shared by every clone on
# this machine. Override with CASTORA_WIN_DEPS.
if [ -z "${CASTORA_WIN_DEPS:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    CASTORA_WIN_DEPS=/var/cache/castora/win-deps
  else
    CASTORA_WIN_DEPS="${XDG_CACHE_HOME:-$HOME/.cache}/castora/win-deps"
  fi
fi
WIN_DEPS="$CASTORA_WIN_DEPS"
