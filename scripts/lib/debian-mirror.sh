# Finds the Debian package mirror this machine uses, for the scripts that make a fresh Debian
# with debootstrap. Sourced, not run. The project names no mirror of its own: the address comes
# from TARVO_DEBIAN_MIRROR when set, otherwise from the machine's apt sources.
#
#   tarvo_debian_mirror            prints the mirror's address, or explains and returns 1
#   tarvo_debian_sources SUITE     prints one-line apt sources for SUITE, SUITE-updates and
#                                  SUITE-security as the machine has them
#   tarvo_source_address URI       prints the address a fresh system fetches from for a source
#                                  apt names URI, or why there is none and returns 1
#   tarvo_apt_acquire_conf         prints the machine's apt settings that concern fetching
#                                  (proxies, Release date checks), in apt.conf syntax
#
# A source counts only when apt knows it for Debian's archive: the Release file apt fetched
# for it says Origin "Debian" and Label "Debian" (or "Debian-Security"). Whatever else serves
# a suite named bookworm (a container engine's or a cloud tool's repository) is left out. Its
# address must be one that debootstrap fetches from: http, https or file, or a mirror+file
# list (as on Debian's cloud images) whose first address is one of those. A mirror+http(s)
# list is not read, as that would take a download.
#
# TARVO_APT_SOURCES_DIR (a folder with sources.list and sources.list.d/) and
# TARVO_APT_LISTS_DIR (apt's downloaded lists) point apt at another configuration.

# Every binary-package source apt has fetched, in apt's own order, one a line, tab-separated:
# URI SUITE COMPONENT ORIGIN LABEL CODENAME. apt reads the one-line and the deb822 files
# itself; a field its Release file lacks is left as apt's "$(NAME)".
tarvo_apt_entries() {
  local opts=(-o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)  # never write apt's cache
  [ -z "${TARVO_APT_SOURCES_DIR:-}" ] || opts+=(
    -o "Dir::Etc::sourcelist=$TARVO_APT_SOURCES_DIR/sources.list"
    -o "Dir::Etc::sourceparts=$TARVO_APT_SOURCES_DIR/sources.list.d")
  [ -z "${TARVO_APT_LISTS_DIR:-}" ] || opts+=(-o "Dir::State::Lists=$TARVO_APT_LISTS_DIR")
  local t=$'\t' out
  out=$(apt-get "${opts[@]}" indextargets \
    --format "\$(REPO_URI)$t\$(RELEASE)$t\$(COMPONENT)$t\$(ORIGIN)$t\$(LABEL)$t\$(CODENAME)" \
    'Identifier: Packages') || return 1
  # One target per architecture: the source once.
  [ -z "$out" ] || printf '%s\n' "$out" | awk -F '\t' -v OFS='\t' '{ sub(/\/$/, "", $1) } !seen[$0]++'
}

# apt's mirror method reads a mirror+file: source through its list: one address a line, maybe
# followed by tab-separated fields, with empty lines and # lines skipped. The first address is
# the one apt tries first.
tarvo_source_address() {
  local uri=$1 list address rest
  case $uri in
    http://* | https://* | file:/*)
      printf '%s\n' "$uri"
      return 0
      ;;
    mirror+file:/*)
      list=${uri#mirror+file:}
      if [ ! -r "$list" ]; then
        echo "its mirror list $list cannot be read"
        return 1
      fi
      while read -r address rest || [ -n "$address" ]; do
        case $address in
          '' | '#'*) continue ;;
          http://* | https://* | file:/*) printf '%s\n' "${address%/}" && return 0 ;;
        esac
        echo "the first address in its mirror list $list, $address, is not http, https or file"
        return 1
      done <"$list"
      echo "its mirror list $list holds no address"
      return 1
      ;;
    mirror+http://* | mirror+https://* | mirror://*)
      echo "its mirror list is on the network, and reading it would take a download"
      return 1
      ;;
  esac
  echo "debootstrap cannot fetch from an address of this kind"
  return 1
}

# The address of the archive that holds Debian's releases (not its security archive); one
# that carries bookworm comes first.
tarvo_debian_mirror() {
  if [ -n "${TARVO_DEBIAN_MIRROR:-}" ]; then
    printf '%s\n' "${TARVO_DEBIAN_MIRROR%/}"
    return 0
  fi
  local entries uri suite comp origin label codename address first= passed=()
  entries=$(tarvo_apt_entries) || {
    echo "apt could not read this machine's sources (above); name a mirror of Debian's archive: TARVO_DEBIAN_MIRROR=http://<mirror>/debian" >&2
    return 1
  }
  while IFS=$'\t' read -r uri suite comp origin label codename; do
    [ -n "$uri" ] || continue
    if [ "$origin" != Debian ]; then
      passed+=("$uri $suite (Origin $origin, Label $label): another repository")
    elif [ "$label" = Debian-Security ]; then
      passed+=("$uri $suite: Debian's security archive, which holds no release")
    elif [ "$label" != Debian ]; then
      passed+=("$uri $suite (Origin $origin, Label $label): a Debian archive other than its releases'")
    elif ! address=$(tarvo_source_address "$uri"); then
      passed+=("$uri $suite: Debian's archive, but $address")
    elif [ "$codename" = bookworm ]; then
      printf '%s\n' "$address"
      return 0
    else
      [ -n "$first" ] || first=$address
    fi
  done <<<"$entries"
  if [ -n "$first" ]; then
    printf '%s\n' "$first"
    return 0
  fi
  cat >&2 <<EOT
No Debian package mirror found. The fresh system is made from the mirror this machine's apt
uses: a "deb" source whose Release file apt has fetched and which says Origin "Debian" and
Label "Debian", at an http, https or file address or in a mirror+file list. Other
repositories, also those for bookworm, do not count.
EOT
  if ((${#passed[@]})); then
    echo "The sources apt has, and why each was passed over:" >&2
    printf '  %s\n' "${passed[@]}" >&2
  fi
  cat >&2 <<EOT
Add one and run apt-get update, or name a mirror of Debian's archive:
TARVO_DEBIAN_MIRROR=http://<mirror>/debian
EOT
  return 1
}

# Sources for a fresh system of SUITE (main only, which is all the project uses): the
# machine's own Debian entries for SUITE, SUITE-updates and SUITE-security, at the addresses a
# fresh system fetches from. A machine of another release lends its mirror and its security
# archive instead.
tarvo_debian_sources() {
  local want=$1 mirror entries uri suite comp origin label codename address lines=() security=
  mirror=$(tarvo_debian_mirror) || return 1
  if [ -z "${TARVO_DEBIAN_MIRROR:-}" ]; then
    entries=$(tarvo_apt_entries) || return 1
    while IFS=$'\t' read -r uri suite comp origin label codename; do
      [ "$origin" = Debian ] && [ "$comp" = main ] || continue
      address=$(tarvo_source_address "$uri") || continue
      case $label:$suite in
        "Debian:$want" | "Debian:$want-updates" | "Debian-Security:$want-security") lines+=("deb $address $suite main") ;;
        Debian-Security:*) [ -n "$security" ] || security=$address ;;
      esac
    done <<<"$entries"
  fi
  if [[ " ${lines[*]} " != *" $want main "* ]]; then
    lines=("deb $mirror $want main" "deb $mirror $want-updates main")
    [ -n "$security" ] && lines+=("deb $security $want-security main")
  fi
  printf '%s\n' "${lines[@]}"
}

tarvo_apt_acquire_conf() {
  apt-config dump 2>/dev/null |
    grep -E '^Acquire::(Check-Valid-Until|Check-Date|Max-ValidTime|https?::Proxy|ftp::Proxy|Retries|ForceIPv4|ForceIPv6) ' || true
}
