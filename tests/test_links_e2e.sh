#!/usr/bin/env bash
# The built player on a private session bus, driven by playerctl: a
# chained Ogg stream (Vorbis, then Opus) whose two links name other songs
# shows the first link's title and artist while the first is heard, and
# turns to the second link's, announced with PropertiesChanged, when the
# second's sound is heard (not when it is read, a second ahead); a seek
# back into the first link turns them back.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_also=monitor_pid
e2e_begin

# Two links of 2.5 s each, of other rates and channels, each with its tags.
sox -n -r 44100 -c 2 -b 16 "$work/one.wav" synth 2.5 sine 440 vol 0.5
sox -n -r 22050 -c 1 -b 16 "$work/two.wav" synth 2.5 sine 660 vol 0.5
oggenc -Q -t "First Song" -a "Band One" -o "$work/one.ogg" "$work/one.wav"
oggenc -Q -t "Second Song" -a "Band Two" -o "$work/two.ogg" "$work/two.wav"
cat "$work/one.ogg" "$work/two.ogg" >"$work/chained.ogg"
opusenc --quiet --title "First Song" --artist "Band One" "$work/one.wav" "$work/one.opus"
opusenc --quiet --title "Second Song" --artist "Band Two" "$work/two.wav" "$work/two.opus"
cat "$work/one.opus" "$work/two.opus" >"$work/chained.opus"

"$program" >"$work/out.log" 2>"$work/err.log" &
pid=$!
wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
wait_for 20 splash_gone || fail "the splash did not go"
pc() { playerctl --player=orvids_media_player "$@" 2>/dev/null; }
wait_for 20 bash -c "$(declare -f pc); pc status >/dev/null" || fail "playerctl does not see the player"

gdbus monitor --session --dest "$name" --object-path /org/mpris/MediaPlayer2 >"$work/monitor.log" 2>&1 &
monitor_pid=$!
wait_for 10 grep -q "Monitoring signals" "$work/monitor.log" || fail "gdbus monitor did not start"

for file in chained.ogg chained.opus; do
    : >"$work/monitor.log"
    pc open "file://$work/$file" || fail "$file: playerctl open failed"
    wait_for 10 bash -c "$(declare -f pc); [ \"\$(pc status)\" = Playing ]" || fail "$file does not play"
    length=$(pc metadata mpris:length)
    [ "$length" -ge 4950000 ] && [ "$length" -le 5050000 ] || fail "$file: a length of $length us"
    # Sampled while it plays: the tags between two reads of the position.
    # playerctl's calls take a few tens of ms each, so a turn made when the
    # second link is heard (2.5 s) comes after a position of at least 2.3 s
    # read before it, and the first link's tags before a position of at most
    # 2.7 s read after them; one made when the link is read comes a second early.
    turned=""
    for _ in $(seq 1 120); do
        before=$(pc position)
        tags=$(pc metadata --format '{{xesam:title}}|{{xesam:artist}}')
        after=$(pc position)
        if [ "$tags" = "Second Song|Band Two" ]; then
            turned=$before
            break
        fi
        [ "$tags" = "First Song|Band One" ] || fail "$file: at $before s the tags read $tags"
        awk -v p="$after" 'BEGIN { exit !(p < 2.7) }' ||
            fail "$file: the first link's tags still at $after s; the second begins at 2.5 s"
        sleep 0.05
    done
    [ -n "$turned" ] || fail "$file: the tags never turned to the second link's"
    awk -v p="$turned" 'BEGIN { exit !(p >= 2.3) }' ||
        fail "$file: the tags turned by $turned s; the second link begins at 2.5 s"
    wait_for 5 grep -q "'xesam:title': <'Second Song'>" "$work/monitor.log" ||
        fail "$file: no PropertiesChanged with the second link's title: $(cat "$work/monitor.log")"
    pc position 1 || fail "$file: playerctl position failed"
    wait_for 5 bash -c "$(declare -f pc); [ \"\$(pc metadata xesam:title)\" = 'First Song' ]" ||
        fail "$file: a seek into the first link leaves the title $(pc metadata xesam:title)"
    pc stop || true
done
kill -0 "$pid" || fail "the player ended"
echo "links e2e: all good"
