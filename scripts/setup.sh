#!/usr/bin/env bash
# Installs the Debian packages that are missing: those of scripts/deps.txt
# (building and running), with --test those of scripts/deps-test.txt too, and
# with --bench those of scripts/deps-bench.txt besides.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/deps.txt")
case "${1:-}" in
    --test) lists+=("$here/deps-test.txt") ;;
    --bench) lists+=("$here/deps-test.txt" "$here/deps-bench.txt") ;;
    "") ;;
    *) echo "usage: $0 [--test | --bench]" >&2; exit 2 ;;
esac
mapfile -t wanted < <(cat "${lists[@]}" | sed -e 's/#.*//' -e 's/^\s*//' -e 's/\s*$//' -e '/^$/d')
missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
