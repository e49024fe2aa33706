# Sourced by scripts that start the LAN search, the receiver emulator or the program:
# they run only inside the loopback-only network namespace of scripts/in-netns, so no
# broadcast reaches a real interface.
#   require_loopback_namespace NAME   (NAME: the caller, for the message)
require_loopback_namespace() {
  if [ "${CASTORA_IN_NETNS:-0}" != 1 ]; then
    echo "$1: run through scripts/in-netns (the loopback-only network namespace)" >&2
    exit 2
  fi
}
