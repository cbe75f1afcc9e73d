# Finds the Debian package mirror this machine uses, for the scripts that make a fresh Debian
# with debootstrap. Sourced, not run. The project names no mirror of its own: the address comes
# from TARVO_DEBIAN_MIRROR when set, otherwise from the machine's apt sources.
#
#   tarvo_debian_mirror            prints the mirror's address, or explains and returns 1
#   tarvo_debian_sources SUITE     prints one-line apt sources for SUITE, SUITE-updates and
#                                  SUITE-security as the machine has them
#   tarvo_apt_acquire_conf         prints the machine's apt settings that concern fetching
#                                  (proxies, Release date checks), in apt.conf syntax

: "${TARVO_APT_SOURCES_DIR:=/etc/apt}"
: "${TARVO_APT_LISTS_DIR:=/var/lib/apt/lists}"

# Every enabled binary-package source as "URI SUITE COMPONENTS...", one a line, in apt's own
# order: sources.list, then the files of sources.list.d by name (one-line *.list and deb822
# *.sources alike).
tarvo_apt_entries() {
  local files=() f
  [ -f "$TARVO_APT_SOURCES_DIR/sources.list" ] && files+=("$TARVO_APT_SOURCES_DIR/sources.list")
  for f in "$TARVO_APT_SOURCES_DIR"/sources.list.d/*.list "$TARVO_APT_SOURCES_DIR"/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  ((${#files[@]})) || return 0
  printf '%s\n' "${files[@]}" | LC_ALL=C sort | while read -r f; do
    case $f in
      *.sources) tarvo_deb822_entries <"$f" ;;
      *) tarvo_oneline_entries <"$f" ;;
    esac
  done
}

# "deb [options] URI SUITE COMPONENTS..." lines; deb-src and comments are left out.
tarvo_oneline_entries() {
  local line words
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%%#*}
    # Options in brackets may hold spaces; drop them whole.
    line=$(printf '%s' "$line" | sed -E 's/^[[:space:]]*deb[[:space:]]+\[[^]]*\]/deb /')
    read -r -a words <<<"$line"
    [ "${words[0]:-}" = deb ] && ((${#words[@]} >= 3)) || continue
    printf '%s\n' "${words[*]:1}"
  done
}

# deb822 stanzas: every URI with every suite, unless "Enabled: no" or no "deb" type.
tarvo_deb822_entries() {
  awk '
    function flush(   n, m, i, j, u, s) {
      if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no" && uris != "" && suites != "") {
        n = split(uris, u, " "); m = split(suites, s, " ")
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j], comps
      }
      types = uris = suites = comps = enabled = ""; field = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^[[:space:]]/ { value = $0; gsub(/^[[:space:]]+|[[:space:]]+$/, "", value); append(field, value); next }
    {
      field = tolower(substr($0, 1, index($0, ":") - 1))
      value = substr($0, index($0, ":") + 1); gsub(/^[[:space:]]+|[[:space:]]+$/, "", value)
      append(field, value)
    }
    function append(f, v) {
      if (f == "types") types = types " " v
      else if (f == "uris") uris = uris " " v
      else if (f == "suites") suites = suites " " v
      else if (f == "components") comps = comps (comps == "" ? "" : " ") v
      else if (f == "enabled") enabled = v
      gsub(/^ +/, "", types); gsub(/^ +/, "", uris); gsub(/^ +/, "", suites)
    }
    END { flush() }
  '
}

# True when apt's downloaded Release file for URI and SUITE says it is Debian's archive.
tarvo_is_debian_archive() {
  local uri=$1 suite=$2 name f
  name=$(printf '%s' "${uri%/}" | sed -E 's#^[a-z+]+://##; s#^[^@/]*@##; s#/#_#g')
  for f in "$TARVO_APT_LISTS_DIR/${name}_dists_${suite//\//_}_InRelease" \
    "$TARVO_APT_LISTS_DIR/${name}_dists_${suite//\//_}_Release"; do
    [ -f "$f" ] && grep -q '^Origin: Debian$' "$f" && return 0
  done
  return 1
}

# The address of the archive that holds Debian's releases (not its security archive).
tarvo_debian_mirror() {
  if [ -n "${TARVO_DEBIAN_MIRROR:-}" ]; then
    printf '%s\n' "${TARVO_DEBIAN_MIRROR%/}"
    return 0
  fi
  local uri suite rest first=
  # A source for bookworm itself serves it; any other plain release suite does too when apt
  # knows it for Debian's archive.
  while read -r uri suite rest; do
    case $uri in http://* | https://* | file:/*) ;; *) continue ;; esac
    if [ "$suite" = bookworm ]; then
      printf '%s\n' "${uri%/}"
      return 0
    fi
    if [ -z "$first" ] && [[ $suite != */* && $suite != *-* ]] && tarvo_is_debian_archive "$uri" "$suite"; then
      first=${uri%/}
    fi
  done < <(tarvo_apt_entries)
  if [ -n "$first" ]; then
    printf '%s\n' "$first"
    return 0
  fi
  cat >&2 <<EOF
No Debian package mirror found. The fresh system is made from the mirror this machine's apt
uses: a "deb" source for bookworm (or for another Debian release that apt has fetched) in
$TARVO_APT_SOURCES_DIR/sources.list or $TARVO_APT_SOURCES_DIR/sources.list.d/ (*.list or *.sources).
Add one, or name a mirror of Debian's archive: TARVO_DEBIAN_MIRROR=http://<mirror>/debian
EOF
  return 1
}

# Sources for a fresh system of SUITE (main only, which is all the project uses): the
# machine's own entries for SUITE, SUITE-updates and SUITE-security. A machine of another
# release lends its mirror and its security archive instead.
tarvo_debian_sources() {
  local want=$1 mirror uri suite rest lines=() security=
  mirror=$(tarvo_debian_mirror) || return 1
  if [ -z "${TARVO_DEBIAN_MIRROR:-}" ]; then
    while read -r uri suite rest; do
      case $uri in http://* | https://* | file:/*) ;; *) continue ;; esac
      [[ " $rest " == *" main "* ]] || continue
      case $suite in
        "$want" | "$want-updates" | "$want-security") lines+=("deb ${uri%/} $suite main") ;;
        *-security) [ -n "$security" ] || security=${uri%/} ;;
      esac
    done < <(tarvo_apt_entries)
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
