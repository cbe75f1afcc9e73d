#!/usr/bin/env bash
# scripts/lib/debian-mirror.sh against made-up apt configurations: which source is taken for
# Debian's archive, and what the fresh system's sources become. apt itself reads each fixture;
# the Release files in its lists folder say who serves what.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/expect.sh"
. "$here/../../scripts/lib/debian-mirror.sh"

command -v apt-get >/dev/null || { echo "skipped: no apt-get on this machine"; exit 77; }
eval "$(apt-config shell arch APT::Architecture)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# fetched URI SUITE ORIGIN LABEL [CODENAME]: what apt-get update leaves for a source of SUITE
# with component main, named as apt names it in its lists folder (without the access method,
# "_" quoted, "/" as "_").
fetched() {
  local name
  name=$(printf '%s' "$1" | sed -E 's#^[a-z+]+:(//)?##; s#_#%5f#g; s#/#_#g')_dists_$2
  printf 'Origin: %s\nLabel: %s\nSuite: %s\nCodename: %s\n' "$3" "$4" "$2" "${5:-$2}" \
    >"$lists/${name}_InRelease"
  : >"$lists/${name}_main_binary-${arch}_Packages"
}

# The lists of a third-party bookworm repository beside Debian's archive and security archive.
fetched_thirdparty_and_debian() {
  fetched http://thirdparty.invalid/repo bookworm Thirdparty Thirdparty
  fetched http://mirror.invalid/debian bookworm Debian Debian
  fetched http://mirror.invalid/debian bookworm-updates Debian Debian
  fetched http://mirror.invalid/debian-security bookworm-security Debian Debian-Security
}

# One fixture per case: its apt sources and lists.
thirdparty_list_before_debian_sources() {
  echo 'deb [signed-by=/usr/share/keyrings/thirdparty.gpg] http://thirdparty.invalid/repo bookworm main' \
    >"$etc/sources.list.d/a-thirdparty.list"
  cat >"$etc/sources.list.d/debian.sources" <<'EOF'
Types: deb
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main

Types: deb
URIs: http://mirror.invalid/debian-security
Suites: bookworm-security
Components: main
EOF
  fetched_thirdparty_and_debian
}

thirdparty_sources_before_debian_list() {
  cat >"$etc/sources.list.d/a-thirdparty.sources" <<'EOF'
Types: deb
URIs: http://thirdparty.invalid/repo
Suites: bookworm
Components: main
EOF
  cat >"$etc/sources.list.d/debian.list" <<'EOF'
deb http://mirror.invalid/debian bookworm main contrib
deb http://mirror.invalid/debian bookworm-updates main
deb http://mirror.invalid/debian-security bookworm-security main
EOF
  fetched_thirdparty_and_debian
}

# A trixie machine lends its mirror and its security archive.
other_release() {
  cat >"$etc/sources.list" <<'EOF'
deb http://thirdparty.invalid/repo bookworm main
deb http://trixie.invalid/debian trixie main
deb http://trixie.invalid/debian-security trixie-security main
EOF
  fetched http://thirdparty.invalid/repo bookworm Thirdparty Thirdparty
  fetched http://trixie.invalid/debian trixie Debian Debian
  fetched http://trixie.invalid/debian-security trixie-security Debian Debian-Security
}

# Only Debian's security archive is Debian's, which holds no release.
only_thirdparty_and_security() {
  echo 'deb http://thirdparty.invalid/repo bookworm main' >"$etc/sources.list.d/a-thirdparty.list"
  cat >"$etc/sources.list.d/debian.sources" <<'EOF'
Types: deb
URIs: http://mirror.invalid/debian-security
Suites: bookworm-security
Components: main
EOF
  fetched http://thirdparty.invalid/repo bookworm Thirdparty Thirdparty
  fetched http://mirror.invalid/debian-security bookworm-security Debian Debian-Security
}

# Two Debian mirrors: the one apt lists first is for trixie, the second carries bookworm.
bookworm_mirror_second() {
  cat >"$etc/sources.list" <<'EOF'
deb http://trixie.invalid/debian trixie main
deb http://mirror.invalid/debian bookworm main
deb http://mirror.invalid/debian bookworm-updates main
deb http://mirror.invalid/debian-security bookworm-security main
EOF
  fetched http://trixie.invalid/debian trixie Debian Debian
  fetched http://mirror.invalid/debian bookworm Debian Debian
  fetched http://mirror.invalid/debian bookworm-updates Debian Debian
  fetched http://mirror.invalid/debian-security bookworm-security Debian Debian-Security
}

# Debian's cloud images: the archives through apt's mirror method, each from a local list
# whose first address is the mirror (a comment, fields after a tab and a second address
# around it).
cloud_image() {
  mkdir -p "$dir/mirrors"
  printf '# the mirror of this cloud\nhttp://cloud.invalid/debian/\tpriority:1 type:index\nhttp://other.invalid/debian\n' \
    >"$dir/mirrors/debian.list"
  printf '\nhttp://cloud.invalid/debian-security\n' >"$dir/mirrors/debian-security.list"
  cat >"$etc/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: mirror+file://$dir/mirrors/debian.list
Suites: bookworm bookworm-updates
Components: main

Types: deb
URIs: mirror+file://$dir/mirrors/debian-security.list
Suites: bookworm-security
Components: main
EOF
  fetched "mirror+file:$dir/mirrors/debian.list" bookworm Debian Debian
  fetched "mirror+file:$dir/mirrors/debian.list" bookworm-updates Debian Debian
  fetched "mirror+file:$dir/mirrors/debian-security.list" bookworm-security Debian Debian-Security
}

# Mirror lists that cannot be read here: one on the network, one that names no address.
mirror_lists_unread() {
  : >"$dir/empty.list"
  cat >"$etc/sources.list" <<EOF
deb mirror+https://lists.invalid/debian.list bookworm main
deb mirror+file:$dir/empty.list bookworm-updates main
EOF
  fetched mirror+https://lists.invalid/debian.list bookworm Debian Debian
  fetched "mirror+file:$dir/empty.list" bookworm-updates Debian Debian
}

# Listed, but apt-get update never ran: nothing says whose it is.
never_fetched() {
  echo 'deb http://mirror.invalid/debian bookworm main' >"$etc/sources.list"
}

debian=$'deb http://mirror.invalid/debian bookworm main
deb http://mirror.invalid/debian bookworm-updates main
deb http://mirror.invalid/debian-security bookworm-security main'
lent=$'deb http://trixie.invalid/debian bookworm main
deb http://trixie.invalid/debian bookworm-updates main
deb http://trixie.invalid/debian-security bookworm-security main'
cloud=$'deb http://cloud.invalid/debian bookworm main
deb http://cloud.invalid/debian bookworm-updates main
deb http://cloud.invalid/debian-security bookworm-security main'
overridden=$'deb http://override.invalid/debian bookworm main
deb http://override.invalid/debian bookworm-updates main'
none='No Debian package mirror found'

# fixture | TARVO_DEBIAN_MIRROR | mirror, or the start of the message | the variable that
# holds the sources for bookworm
cases=(
  "thirdparty_list_before_debian_sources||http://mirror.invalid/debian|debian"
  "thirdparty_sources_before_debian_list||http://mirror.invalid/debian|debian"
  "other_release||http://trixie.invalid/debian|lent"
  "bookworm_mirror_second||http://mirror.invalid/debian|debian"
  "cloud_image||http://cloud.invalid/debian|cloud"
  "only_thirdparty_and_security||$none|"
  "mirror_lists_unread||$none|"
  "never_fetched||$none|"
  "thirdparty_list_before_debian_sources|http://override.invalid/debian/|http://override.invalid/debian|overridden"
)

for c in "${cases[@]}"; do
  IFS='|' read -r fixture override want_mirror want_sources <<<"$c"
  [ -z "$want_sources" ] || want_sources=${!want_sources}
  what="$fixture${override:+ with TARVO_DEBIAN_MIRROR}"
  dir="$work/$fixture${override:+-override}"
  etc="$dir/etc" lists="$dir/lists"
  mkdir -p "$etc/sources.list.d" "$lists"
  "$fixture"
  export TARVO_APT_SOURCES_DIR=$etc TARVO_APT_LISTS_DIR=$lists TARVO_DEBIAN_MIRROR=$override
  mirror=$(tarvo_debian_mirror 2>"$dir/mirror.err") && rc=0 || rc=$?
  sources=$(tarvo_debian_sources bookworm 2>"$dir/sources.err") && src_rc=0 || src_rc=$?
  if [ "$want_mirror" = "$none" ]; then
    expect_eq "$what: tarvo_debian_mirror fails" "1 ''" "$rc '$mirror'"
    expect_eq "$what: tarvo_debian_sources fails" "1 ''" "$src_rc '$sources'"
    message=$(cat "$dir/mirror.err")
    expect_contains "$what: the message" "$none" "$message"
    expect_contains "$what: the message names the way out" "TARVO_DEBIAN_MIRROR=http://<mirror>/debian" "$message"
    expect_contains "$what: the message says to fetch" "apt-get update" "$message"
  else
    expect_eq "$what: mirror" "0 $want_mirror" "$rc $mirror"
    expect_eq "$what: sources for bookworm" "0 $want_sources" "$src_rc $sources"
    expect_eq "$what: nothing on stderr" "" "$(cat "$dir/mirror.err" "$dir/sources.err")"
  fi
done

# The sources that were passed over are named, each with why, so that a user sees it.
message=$(cat "$work/only_thirdparty_and_security/mirror.err")
expect_contains "the message names the third-party source" \
  "http://thirdparty.invalid/repo bookworm (Origin Thirdparty, Label Thirdparty): another repository" "$message"
expect_contains "the message names the security archive as Debian's" \
  "http://mirror.invalid/debian-security bookworm-security: Debian's security archive, which holds no release" "$message"
message=$(cat "$work/mirror_lists_unread/mirror.err")
expect_contains "the message names the list on the network and why" \
  "mirror+https://lists.invalid/debian.list bookworm: Debian's archive, but its mirror list is on the network, and reading it would take a download" \
  "$message"
expect_contains "the message names the empty list and why" \
  "mirror+file:$work/mirror_lists_unread/empty.list bookworm-updates: Debian's archive, but its mirror list $work/mirror_lists_unread/empty.list holds no address" \
  "$message"

expect_done
