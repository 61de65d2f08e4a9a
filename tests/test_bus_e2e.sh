#!/usr/bin/env bash
# The built player on a private session bus, called with gdbus as a desktop
# tool would: a URI it cannot open is answered at once with an error (the
# box comes after), a burst of such calls leaves one box whatever their
# texts, devices and pipes are refused, Volume and Rate refuse what they
# cannot take, and the object shows its interfaces and announces seeks as
# clients expect.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
# A call must be answered within 3 s (gdbus gives up after that).
call_timeout=3
e2e_also=monitor_pid
e2e_begin

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=30" -ac 1 -ar 22050 "$work/tone.wav"
mkfifo "$work/pipe.wav"

start_player
wait_on_bus

player_call() { call --method "org.mpris.MediaPlayer2.Player.$1" "${@:2}"; }
# The boxes open now: windows of the two box captions beside the main window.
boxes() {
    { xdotool search --onlyvisible --name "^Orvid's Media Player\$" 2>/dev/null | grep -vx "$wid" || true
      xdotool search --onlyvisible --name '^Error$' 2>/dev/null || true; } | grep -c . || true
}

# 1. URIs that cannot be opened: an error at once, then one box.
# Each row: the URI, the error the caller gets.
while read -r uri error; do
    start=$(date +%s%N)
    if out=$(player_call OpenUri "$uri" 2>&1); then
        fail "OpenUri $uri succeeded: $out"
    fi
    elapsed_ms=$((($(date +%s%N) - start) / 1000000))
    grep -qF "$error" <<<"$out" || fail "OpenUri $uri: not $error: $out"
    ! grep -q "Timeout" <<<"$out" || fail "OpenUri $uri: no answer: $out"
    echo "OpenUri $uri: answered in $elapsed_ms ms"
    wait_for 10 bash -c '[ "$('"$(declare -f boxes)"'; wid='"$wid"' boxes)" -ge 1 ]' ||
        fail "OpenUri $uri: no box after the answer"
    dismiss_boxes
done <<EOF
file:///nonexistent.mp3 org.mpris.MediaPlayer2.Player.Error
file:tone.wav org.freedesktop.DBus.Error.InvalidArgs
file://otherhost$work/tone.wav org.freedesktop.DBus.Error.InvalidArgs
file:///dev/null org.freedesktop.DBus.Error.InvalidArgs
file://$work/pipe.wav org.freedesktop.DBus.Error.InvalidArgs
EOF
kill -0 "$pid" || fail "the player ended"

# 2. Thirty calls in a burst, each with a box of its own text: each
# answered with its error, one box on the screen.
burst=()
for i in $(seq 1 30); do
    if [ $((i % 2)) = 0 ]; then uri=file:///nonexistent$i.mp3; else uri=file://otherhost$i/x.mp3; fi
    (player_call OpenUri "$uri" >"$work/burst.$i" 2>&1 && echo ok >>"$work/burst.$i" || true) &
    burst+=($!)
done
wait "${burst[@]}"
for i in $(seq 1 30); do
    if [ $((i % 2)) = 0 ]; then error=org.mpris.MediaPlayer2.Player.Error; else error=org.freedesktop.DBus.Error.InvalidArgs; fi
    grep -qF "$error" "$work/burst.$i" || fail "burst call $i: $(cat "$work/burst.$i")"
done
sleep 1
n=$(boxes)
[ "$n" -le 1 ] || fail "$n boxes after a burst of 30 calls"
dismiss_boxes

# 3. Volume takes a double and Rate only 1.0: anything else is InvalidArgs
# with the reason, and changes nothing.
before=$(property Volume)
while read -r prop value; do
    out=$(set_property "$prop" "$value" 2>&1) && fail "$prop took $value: $out"
    grep -qF org.freedesktop.DBus.Error.InvalidArgs <<<"$out" || fail "$prop $value: not InvalidArgs: $out"
    grep -qF "$prop" <<<"$out" || fail "$prop $value: no reason: $out"
    echo "$prop $value: $out"
done <<EOF
Volume <"loud">
Volume <5>
Volume <true>
Volume <@as []>
Rate <2.0>
Rate <0.5>
Rate <"fast">
EOF
[ "$(property Volume)" = "$before" ] || fail "a refused write changed Volume to $(property Volume)"
set_property Volume "<0.5>" >/dev/null || fail "Volume 0.5 refused"
[ "$(property Volume)" = "(<0.5>,)" ] || fail "Volume reads back as $(property Volume)"
set_property Volume "<1.0>" >/dev/null || fail "Volume 1.0 refused"
set_property Rate "<1.0>" >/dev/null || fail "Rate 1.0 refused"
for p in Rate MinimumRate MaximumRate; do
    [ "$(property "$p")" = "(<1.0>,)" ] || fail "$p is $(property "$p")"
done

# Introspection shows the two interfaces, and the standard ones once.
xml=$(gdbus introspect --session --xml --dest "$name" --object-path /org/mpris/MediaPlayer2)
for i in org.mpris.MediaPlayer2 org.mpris.MediaPlayer2.Player org.freedesktop.DBus.Properties \
         org.freedesktop.DBus.Introspectable; do
    n=$(grep -c "<interface name=\"$i\">" <<<"$xml" || true)
    [ "$n" = 1 ] || fail "interface $i listed $n times: $xml"
done

# 4. A file that plays, named with this machine's host: success, and it plays.
player_call OpenUri "file://localhost$work/tone.wav" >/dev/null || fail "OpenUri of a real file failed"
wait_for 10 bash -c "$(declare -f call property); name=$name; property PlaybackStatus | grep -q Playing" ||
    fail "the tone does not play"
[ "$(boxes)" = 0 ] || fail "a box after a good open"

# 5. A seek is announced with Seeked from the player's object.
gdbus monitor --session --dest "$name" --object-path /org/mpris/MediaPlayer2 >"$work/monitor.log" 2>&1 &
monitor_pid=$!
wait_for 10 grep -q "Monitoring signals" "$work/monitor.log" || fail "gdbus monitor did not start"
sleep 0.5
wait_for 10 bash -c "$(declare -f call property); name=$name; property CanSeek | grep -q true" ||
    fail "the tone cannot be seeked"
player_call Seek 5000000 >/dev/null || fail "Seek failed"
wait_for 10 grep -q "^/org/mpris/MediaPlayer2: org.mpris.MediaPlayer2.Player.Seeked" "$work/monitor.log" ||
    fail "no Seeked: $(cat "$work/monitor.log")"
grep "Seeked" "$work/monitor.log"
echo "bus e2e: all good"
