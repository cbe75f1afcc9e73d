# Mounts and cleanup for a fresh Debian in a folder, shared by the scripts that make one.
# Sourced, not run; needs root.
#
#   tarvo_chroot_mount ROOT      the kernel file systems a program inside expects
#   tarvo_chroot_cleanup ROOT    ends every process inside ROOT, then unmounts all under it

tarvo_chroot_mount() {
  local root=$1
  mkdir -p "$root/proc" "$root/sys" "$root/dev"
  mount -t proc proc "$root/proc"
  tarvo_chroot_bind /dev "$root/dev"
  # A bind of /dev does not carry the file systems mounted below it.
  mkdir -p "$root/dev/pts" "$root/dev/shm"
  tarvo_chroot_bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  tarvo_chroot_bind /sys "$root/sys"
  mount -o remount,bind,ro "$root/sys" 2>/dev/null || true
}

# A bind of a shared mount (systemd makes / and all below it shared) joins the host's peer
# group: what is mounted below it then also appears on the host, as an empty tmpfs over the
# host's own /dev/shm. As a slave it still sees the host's mounts but sends none back.
tarvo_chroot_bind() {
  mount --bind "$1" "$2"
  mount --make-rslave "$2"
}

# Mount points at or below ROOT, deepest first.
tarvo_chroot_mounts() {
  local root=${1%/}
  awk -v root="$root" '$2 == root || index($2, root "/") == 1 { print $2 }' /proc/self/mounts |
    awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-
}

# Processes whose root directory is ROOT.
tarvo_chroot_pids() {
  local root=$1 p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && printf '%s\n' "${p#/proc/}"
  done
  return 0
}

tarvo_chroot_cleanup() {
  local root i m pids
  root=$(realpath -m "$1")
  [ -d "$root" ] || return 0
  # What ran inside (a build, the web processes, a virtual screen) may still be on its way
  # out: asked first, then forced.
  for i in $(seq 1 20); do
    pids=$(tarvo_chroot_pids "$root")
    [ -n "$pids" ] || break
    if [ "$i" -lt 10 ]; then kill -TERM $pids 2>/dev/null; else kill -KILL $pids 2>/dev/null; fi
    sleep 0.5
  done
  [ -z "$(tarvo_chroot_pids "$root")" ] || echo "cleanup: processes still inside $root: $(tarvo_chroot_pids "$root" | tr '\n' ' ')" >&2
  for i in 1 2 3 4 5; do
    m=$(tarvo_chroot_mounts "$root")
    [ -n "$m" ] || return 0
    while read -r m; do umount "$m" 2>/dev/null || true; done <<<"$m"
    sleep 1
  done
  # Still busy: detach them, so that nothing of the host stays reachable through ROOT.
  while read -r m; do
    [ -z "$m" ] || umount -l "$m" 2>/dev/null || echo "cleanup: $m is still mounted" >&2
  done <<<"$(tarvo_chroot_mounts "$root")"
  [ -z "$(tarvo_chroot_mounts "$root")" ]
}
