#!/usr/bin/env bash
# The Debian package made from the build (cpack, as `make package` runs it,
# into a folder of its own): its Description names every format of the
# media formats table, and no other words stand where the list stands.
set -euo pipefail
build=${OMP_BINARY_DIR:?}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
    fail "cpack: $(tail -n 20 "$tmp/cpack.log")"
deb=$(ls "$tmp"/out/*.deb)
description=$(dpkg-deb -f "$deb" Description)
summary=$(head -n1 <<<"$description")
[ "$summary" = "small skinned player for audio, video and audio CDs" ] || fail "summary: $summary"
# The long description's lines, each begun with a space, none longer than 80.
body=$(tail -n +2 <<<"$description")
while IFS= read -r line; do
    [[ $line == " "* ]] || fail "a line without its leading space: '$line'"
    [ ${#line} -le 80 ] || fail "a line of ${#line} characters: '$line'"
done <<<"$body"
text=$(sed 's/^ //' <<<"$body" | tr '\n' ' ')
names=$("${OMP_FORMATFILES:?}" names)
[ "$(wc -l <<<"$names")" -ge 10 ] || fail "the table names only: $names"
while IFS= read -r name; do
    grep -qF -- "$name" <<<"$text" || fail "the Description does not name $name: $text"
done <<<"$names"
# The list is the table's, in its order.
list=$(paste -sd, <<<"$names" | sed 's/,/, /g; s/\(.*\), /\1 and /')
grep -qF -- "It plays $list files" <<<"$text" || fail "not the table's list: $text"
echo "package: $(head -c 200 <<<"$text")..."
