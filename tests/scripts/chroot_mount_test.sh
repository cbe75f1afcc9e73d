#!/usr/bin/env bash
# scripts/lib/chroot.sh on a host whose mounts are shared, as systemd makes them: what
# tarvo_chroot_mount mounts stays below the chroot, and tarvo_chroot_cleanup takes all of it
# away. It runs in a mount namespace of its own whose root is made shared, with fresh /dev and
# /sys standing in for the host's, so that the machine's own mounts are never touched.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != inside ]; then
  # Root makes a mount namespace; anyone else needs a user namespace, where the proc file
  # system the helper mounts wants a process namespace of its own too. The inner part is told
  # which namespace it must not be in.
  outer=$(readlink /proc/self/ns/mnt)
  for way in "unshare --mount" "unshare --user --map-root-user --mount --pid --fork --mount-proc"; do
    if $way true 2>/dev/null; then
      exec $way bash "$0" inside "$outer"
    fi
  done
  echo "skipped: no mount namespace can be made here (unshare --mount needs root, and this machine allows no user namespace)"
  exit 77
fi

# What follows mounts over /dev and /sys: never in the machine's own namespace. It must differ
# from the one the outer part named and from the parent's. Where the parent cannot be seen,
# this is the first process of a process namespace, and /proc must be that namespace's own,
# which only a mount namespace of its own can have mounted.
own=$(readlink /proc/self/ns/mnt)
if [ "$PPID" != 0 ]; then
  [ "$own" != "$(readlink "/proc/$PPID/ns/mnt")" ]
else
  [ /proc/self -ef "/proc/$$" ]
fi
if (($?)) || [ -z "${2:-}" ] || [ "$own" = "$2" ]; then
  echo "$0 inside: refused, this is not a mount namespace of its own; run the test without arguments" >&2
  exit 2
fi

. "$here/expect.sh"
. "$here/../../scripts/lib/chroot.sh"

mount --make-rshared / || { echo "skipped: the namespace's root cannot be made shared"; exit 77; }
# ROOT holds every character the mount table writes as an escape.
base=$(mktemp -d)
root="$base/a chroot"$'\t'"with\\all"$'\n'"kinds"
mkdir "$root"
# ROOT is in the machine's /tmp; what a failed cleanup leaves mounted is this namespace's only.
trap 'tarvo_chroot_mounts "$base" | xargs -0 -r -n1 umount -l; rm -rf --one-file-system "$base"' EXIT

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

# The mount table's own text of a path: a space, tab, line feed and backslash as octal escapes.
escaped() {
  local s=${1//\\/\\134}
  s=${s// /\\040}
  s=${s//$'\t'/\\011}
  printf '%s' "${s//$'\n'/\\012}"
}
# Mount points outside ROOT (the host side), and at or below a folder, as the table writes them.
# (awk -v would read the escapes; the environment hands the text over as it is.)
host_mounts() {
  under=$(escaped "$root") awk '$5 != ENVIRON["under"] && index($5, ENVIRON["under"] "/") != 1 { print $5 }' /proc/self/mountinfo | sort
}
mounted_under() {
  under=$(escaped "$1") awk '$5 == ENVIRON["under"] || index($5, ENVIRON["under"] "/") == 1 { print $5 }' /proc/self/mountinfo | sort
}
fstype() { findmnt -n -o FSTYPE --mountpoint "$1"; }
listed() { tarvo_chroot_mounts "$1" | tr '\0' '\n' | sort; }

# A mount a program inside needs fails, the helper says so; the read-only remount of /sys may
# fail. The kernel's refusal is played by a stand-in for mount. Cleanup then takes away
# whatever was mounted. refused | tarvo_chroot_mount's exit code
n=0
for c in "--bind /sys|1" "-o remount,bind,ro|0"; do
  IFS='|' read -r refused want <<<"$c"
  dir="$base/refused $((++n))"
  mkdir "$dir"
  mount() {
    case " $* " in *" $refused "*) echo "mount: refused by the test" >&2; return 32 ;; esac
    command mount "$@"
  }
  tarvo_chroot_mount "$dir" 2>/dev/null
  expect_eq "tarvo_chroot_mount when the kernel refuses 'mount $refused'" "$want" "$?"
  unset -f mount
  tarvo_chroot_cleanup "$dir"
  expect_eq "and cleanup after it" "0 " "$? $(mounted_under "$dir")"
done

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
expect_eq "ROOT's mounts are listed as their paths" \
  "$(printf '%s\n' "$root"/{dev,dev/pts,dev/shm,proc,sys,sys/fs} | sort)" "$(listed "$root")"
expect_eq "tarvo_chroot_mounted sees them" 0 "$(tarvo_chroot_mounted "$root"; echo $?)"

# A mount that will not go, not even detached: cleanup says so and fails. (What is below it
# goes, as a lazy unmount of it would take that along.)
stuck="$root/dev"
umount() {
  [ "${!#}" = "$stuck" ] && return 32
  command umount "$@"
}
tarvo_chroot_cleanup "$root" 2>"$base/cleanup.err"
expect_eq "tarvo_chroot_cleanup fails while a mount stays" 1 "$?"
expect_contains "and names it" "${stuck@Q} is still mounted" "$(cat "$base/cleanup.err")"
expect_eq "only that one stays" "$(escaped "$stuck")" "$(mounted_under "$root")"
unset -f umount

tarvo_chroot_cleanup "$root"
expect_eq "tarvo_chroot_cleanup succeeds" 0 "$?"
expect_eq "nothing stays mounted under ROOT" "" "$(mounted_under "$root")"
expect_eq "tarvo_chroot_mounted sees none" 1 "$(tarvo_chroot_mounted "$root"; echo $?)"
expect_eq "the host side is as before" "$before" "$(host_mounts)"

expect_done
