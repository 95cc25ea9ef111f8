#!/usr/bin/env bash
# Checks that every #include "..." of the sources goes the right way between
# the layers: prints FILE:LINE for each one that does not, and exits 1.
#
#   scripts/check-layers.sh [ROOT]      (default: the repository)
#
# The layers, from the bottom:
#   platform/   the emulated PC; includes only platform/
#   the show    state/, packed/, screen/, player/, demo/; of platform/ only
#               the PC face (platform/pc.h). Within the show: state/ includes
#               nothing; packed/ only it; screen/ also packed/; player/
#               neither; demo/ all of the show.
#   host/       all of platform/, and of the show only what runs it and
#               where the song is (demo/main_sequence.h,
#               player/replay/queries.h); the step notice (host/show_steps.cpp)
#               demo/timeline.h; the report (host/show_report.cpp)
#               also the seams it listens at (demo/music_queries.h,
#               demo/timeline.h) and the scenes' constants (demo/scenes/)
#   tools/      everything but tests/, bench/ and fuzz/
# tests/, bench/ and fuzz/ stand on top and are not checked. An include
# without a folder is taken relative to the including file; one that climbs
# with .. is always wrong. Within a folder no two components (a file pair
# x.h/x.cpp) include each other: each such pair is named once.
set -euo pipefail

case "${1:-}" in -h | --help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
[ $# -le 1 ] || { echo "usage: scripts/check-layers.sh [ROOT]" >&2; exit 2; }
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
[ -d "$root" ] || { echo "check-layers: no folder $root" >&2; exit 2; }
cd "$root"

show="state/ packed/ screen/ player/ demo/"

# The includes a file may have: folder prefixes (ending in /) or whole paths;
# "-" for none. The first pattern that matches the file's path wins.
allowed() {
  case "$1" in
    state/*) echo "-" ;;
    platform/*) echo "platform/" ;;
    packed/*) echo "packed/ state/ platform/pc.h" ;;
    screen/*) echo "screen/ packed/ state/ platform/pc.h" ;;
    player/*) echo "player/ platform/pc.h" ;;
    demo/*) echo "$show platform/pc.h" ;;
    host/show_steps.cpp) echo "host/ platform/ demo/timeline.h" ;;
    host/show_report.cpp) echo "host/ platform/ demo/music_queries.h demo/timeline.h demo/scenes/" ;;
    host/*) echo "host/ platform/ demo/main_sequence.h player/replay/queries.h" ;;
    tools/*) echo "tools/ host/ $show platform/" ;;
  esac
}

permits() {
  local include="$1" entry
  shift
  # A path that climbs with .. could reach any folder through an allowed one.
  [[ "/$include/" == */../* ]] && return 1
  for entry in "$@"; do
    case "$entry" in
      */) [[ "$include" == "$entry"* ]] && return 0 ;;
      *) [ "$include" == "$entry" ] && return 0 ;;
    esac
  done
  return 1
}

wrong=0
files=0
# Each component's includes of another component of its own folder, as
# "folder/a folder/b" lines, for the check of circles below.
edges="$(mktemp)"
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
  file="${file#./}"
  rules="$(allowed "$file")"
  [ -n "$rules" ] || continue
  files=$((files + 1))
  read -r -a entries <<<"$rules"
  while IFS=: read -r number include; do
    [[ "$include" == */* ]] || include="$(dirname "$file")/$include"
    if [ "$(dirname "$include")" == "$(dirname "$file")" ]; then
      echo "${file%.*} ${include%.*}" >>"$edges"
    fi
    permits "$include" "${entries[@]}" && continue
    if [ "$rules" == "-" ]; then
      echo "$file:$number: includes \"$include\"; it may include nothing of the project"
    else
      echo "$file:$number: includes \"$include\"; it may include only: $rules"
    fi
    wrong=$((wrong + 1))
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/' || true)
done < <(find platform state packed screen player demo host tools \( -name '*.h' -o -name '*.cpp' \) \
  2>/dev/null | sort)

# Two components of one folder that include each other: neither is below the other.
while read -r a b; do
  echo "$a and $b include each other; one of them must be the lower"
  wrong=$((wrong + 1))
done < <(sort -u "$edges" | awk '$1 != $2 { if (($2 " " $1) in seen) print $2, $1; seen[$1 " " $2] = 1 }')

if [ "$wrong" -gt 0 ]; then
  echo "check-layers: $wrong includes go the wrong way" >&2
  exit 1
fi
echo "check-layers: $files files, every include the right way"
