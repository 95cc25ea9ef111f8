#!/usr/bin/env bash
# Fetches real S3M songs that nobody here wrote, for the player's tests: the
# Debian packages below are downloaded (not installed) and their .s3m files
# extracted into a cache folder (default build/modules-cache), one folder per
# package. Running it again reuses what is already there.
set -euo pipefail

packages=(gweled gl-117-data njam-data vectoroids pathogen)

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${1:-$root/build/modules-cache}"
mkdir -p "$cache/debs"
cache="$(cd "$cache" && pwd)"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
updated=0
download() {
  (cd "$cache/debs" && apt-get download -q "$1" >/dev/null 2>&1)
}

for package in "${packages[@]}"; do
  target="$cache/$package"
  if [ -d "$target" ] && [ -n "$(ls -A "$target" 2>/dev/null)" ]; then continue; fi
  if ! ls "$cache/debs/${package}"_*.deb >/dev/null 2>&1; then
    if ! download "$package"; then
      # A fresh machine may have no package lists yet.
      if [ "$updated" -eq 0 ]; then
        $sudo apt-get update -qq >/dev/null 2>&1 || true
        updated=1
      fi
      if ! download "$package"; then
        echo "fetch-modules: cannot download $package" >&2
        exit 1
      fi
    fi
  fi
  unpacked="$(mktemp -d)"
  dpkg-deb -x "$cache/debs/${package}"_*.deb "$unpacked"
  mkdir -p "$target"
  find "$unpacked" -type f -iname '*.s3m' -exec cp {} "$target/" \;
  rm -rf "$unpacked"
  if [ -z "$(ls -A "$target")" ]; then
    echo "fetch-modules: $package holds no .s3m file" >&2
    rmdir "$target"
    exit 1
  fi
done

find "$cache" -mindepth 2 -iname '*.s3m' | sort
