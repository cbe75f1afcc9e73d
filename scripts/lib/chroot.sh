# Mounts and cleanup for a fresh Debian in a folder, shared by the scripts that make one.
# Sourced, not run; needs root.
#
#   tarvo_chroot_mount ROOT      the kernel file systems a program inside expects; fails when
#                                one of them cannot be mounted
#   tarvo_chroot_mounts ROOT     the mount points at or below ROOT, each ended by a NUL byte
#   tarvo_chroot_mounted ROOT    true when anything is mounted at or below ROOT
#   tarvo_chroot_cleanup ROOT    ends every process inside ROOT, then unmounts all under it;
#                                fails when a mount stays

tarvo_chroot_mount() {
  local root=$1
  mkdir -p "$root/proc" "$root/sys" "$root/dev" &&
    mount -t proc proc "$root/proc" &&
    tarvo_chroot_bind /dev "$root/dev" &&
    # A bind of /dev does not carry the file systems mounted below it.
    mkdir -p "$root/dev/pts" "$root/dev/shm" &&
    tarvo_chroot_bind /dev/pts "$root/dev/pts" &&
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm" &&
    tarvo_chroot_bind /sys "$root/sys" || return 1
  # Read-only where the kernel allows it; nothing inside needs to write there.
  mount -o remount,bind,ro "$root/sys" 2>/dev/null || true
}

# A bind of a shared mount (systemd makes / and all below it shared) joins the host's peer
# group: what is mounted below it then also appears on the host, as an empty tmpfs over the
# host's own /dev/shm. As a slave it still sees the host's mounts but sends none back.
tarvo_chroot_bind() {
  mount --bind "$1" "$2" && mount --make-rslave "$2"
}

# The mount table writes a space, tab, line feed or backslash in a mount point as an octal
# escape (\040, \011, \012, \134); the points are compared and handed on as the real paths.
# Deepest first, so that each can be unmounted in turn.
tarvo_chroot_mounts() {
  local root=${1%/} dev point rest
  while read -r dev point rest; do
    printf -v point '%b' "${point//\\/\\0}"
    [ "$point" = "$root" ] || [[ $point == "$root"/* ]] || continue
    printf '%d\t%s\0' "${#point}" "$point"
  done </proc/self/mounts | sort -z -t $'\t' -k1,1rn | cut -z -f2-
}

tarvo_chroot_mounted() {
  [ -n "$(tarvo_chroot_mounts "$1" | tr '\0' '\n')" ]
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
  local points=()
  for i in 1 2 3 4 5; do
    mapfile -d '' -t points < <(tarvo_chroot_mounts "$root")
    ((${#points[@]})) || return 0
    for m in "${points[@]}"; do umount "$m" 2>/dev/null || true; done
    sleep 1
  done
  # Still busy: detach them, so that nothing of the host stays reachable through ROOT.
  mapfile -d '' -t points < <(tarvo_chroot_mounts "$root")
  for m in "${points[@]}"; do
    umount -l "$m" 2>/dev/null || echo "cleanup: ${m@Q} is still mounted" >&2
  done
  ! tarvo_chroot_mounted "$root"
}
