#!/usr/bin/env bash
# scripts/lib/chroot.sh on a host whose mounts are shared, as systemd makes them: what
# tarvo_chroot_mount mounts stays below the chroot, and tarvo_chroot_cleanup takes all of it
# away. It runs in a mount namespace of its own whose root is made shared, with fresh /dev and
# /sys standing in for the host's, so that the machine's own mounts are never touched.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != inside ]; then
  # Root makes a mount namespace; anyone else needs a user namespace, where the proc file
  # system the helper mounts wants a process namespace of its own too.
  for way in "unshare --mount" "unshare --user --map-root-user --mount --pid --fork --mount-proc"; do
    if $way true 2>/dev/null; then
      exec $way bash "$0" inside
    fi
  done
  echo "skipped: no mount namespace can be made here (unshare --mount needs root, and this machine allows no user namespace)"
  exit 77
fi

. "$here/expect.sh"
. "$here/../../scripts/lib/chroot.sh"

mount --make-rshared / || { echo "skipped: the namespace's root cannot be made shared"; exit 77; }
root=$(mktemp -d)
# ROOT is in the machine's /tmp; what a failed cleanup leaves mounted is this namespace's only.
trap 'tarvo_chroot_mounts "$root" | xargs -r -n1 umount -l; rm -rf --one-file-system "$root"' EXIT

# The stand-ins, each a mount point as on a host. A plain file takes what the helper and this
# test send to /dev/null: a mount made in a user namespace opens no device. And there the
# stand-ins are needed anyway, a bind of the machine's /dev being refused (its submounts are
# locked).
set -e
mount -t tmpfs host-dev /dev
touch /dev/null
ln -s /proc/self/fd /dev/fd
mkdir /dev/shm /dev/pts
mount -t tmpfs host-shm /dev/shm
mount -t tmpfs host-pts /dev/pts
touch /dev/pts/host-pts /dev/shm/host-shm  # the chroot must see the one, not the other
mount -t tmpfs host-sys /sys
mkdir /sys/fs && touch /sys/host-sys
set +e

# Mount points outside ROOT: the host side.
host_mounts() {
  awk -v root="$root" '$5 != root && index($5, root "/") != 1 { print $5 }' /proc/self/mountinfo | sort
}
fstype() { findmnt -n -o FSTYPE --mountpoint "$1"; }

before=$(host_mounts)
tarvo_chroot_mount "$root"
rc=$?
# What a program in the chroot mounts below /sys stays there too.
mount -t tmpfs inside-sys "$root/sys/fs"

expect_eq "tarvo_chroot_mount succeeds" 0 "$rc"
expect_eq "the host side gains no mount" "" "$(comm -13 <(printf '%s\n' "$before") <(host_mounts))"

# Inside: what a program in the chroot expects, from the host's file systems.
for c in "proc proc" "dev/pts/host-pts -" "dev/shm tmpfs" "sys/host-sys -"; do
  read -r path want <<<"$c"
  if [ "$want" = - ]; then
    expect_eq "ROOT/$path is the host's" yes "$([ -e "$root/$path" ] && echo yes || echo no)"
  else
    expect_eq "ROOT/$path is $want" "$want" "$(fstype "$root/$path")"
  fi
done
expect_eq "ROOT/dev/shm is empty and open to all" "1777 " "$(stat -c %a "$root/dev/shm") $(ls "$root/dev/shm")"

tarvo_chroot_cleanup "$root"
expect_eq "tarvo_chroot_cleanup succeeds" 0 "$?"
expect_eq "nothing stays mounted under ROOT" "" "$(tarvo_chroot_mounts "$root")"
expect_eq "the host side is as before" "$before" "$(host_mounts)"

expect_done
