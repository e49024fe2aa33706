# Sourced by scripts that start the LAN search, the receiver emulator or the program:
# they run only inside the loopback-only network namespace of scripts/in-netns, so no
# broadcast reaches a real interface.
#   require_loopback_namespace NAME   (NAME: the caller, for the message)
# True when scripts/in-netns said so and this namespace has no interface but the loopback
# and the veth pair the Wine suite adds inside it (castora-t*): a variable left over from
# elsewhere on the machine's own namespace, whose real interfaces would carry a broadcast,
# does not count.
in_private_network_namespace() {
  [ "${CASTORA_IN_NETNS:-0}" = 1 ] || return 1
  local interface
  # Asked over netlink: /sys/class/net shows the namespace sysfs was mounted in.
  for interface in $(ip -o link show | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }'); do
    case "$interface" in
      lo | castora-t*) ;;
      *) return 1 ;;
    esac
  done
}
require_loopback_namespace() {
  if ! in_private_network_namespace; then
    echo "$1: run through scripts/in-netns (the loopback-only network namespace)" >&2
    exit 2
  fi
}
