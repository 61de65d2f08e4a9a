#!/usr/bin/env bash
# measure.sh NAME SECONDS [--smaps FILE] COMMAND...: starts COMMAND, lets it
# settle for a second, then watches it for SECONDS and prints one line:
#   NAME cpu_percent peak_rss_kib peak_pss_kib main_wakeups_per_s
# CPU is the sum over the process's threads of the run time in
# /proc/PID/task/*/schedstat (nanoseconds, not clock ticks); wake-ups are the
# main thread's voluntary and involuntary context switches; peak PSS is the
# largest of the samples taken every 0.2 s. With --smaps, the process's
# /proc/PID/smaps is copied to FILE at the end.
set -euo pipefail
name=$1 seconds=$2
shift 2
smaps=
if [ "${1:-}" = "--smaps" ]; then smaps=$2; shift 2; fi
"$@" >/dev/null 2>&1 &
pid=$!
sleep 1
cpu_ns() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
switches() {
    awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ {s += $2} END {print s}' \
        "/proc/$pid/task/$pid/status"
}
pss() { awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0; }
c0=$(cpu_ns) s0=$(switches) t0=$(date +%s%N)
peak_pss=0
end=$(($(date +%s%N) + seconds * 1000000000))
while [ "$(date +%s%N)" -lt "$end" ]; do
    p=$(pss)
    [ "$p" -gt "$peak_pss" ] && peak_pss=$p
    sleep 0.2
done
c1=$(cpu_ns) s1=$(switches) t1=$(date +%s%N)
rss=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
[ -n "$smaps" ] && cat "/proc/$pid/smaps" >"$smaps"
kill "$pid"
wait "$pid" 2>/dev/null || true
awk -v n="$name" -v c0="$c0" -v c1="$c1" -v s0="$s0" -v s1="$s1" -v t0="$t0" -v t1="$t1" \
    -v rss="$rss" -v pss="$peak_pss" 'BEGIN {
        el = (t1 - t0) / 1e9
        printf "%s %.3f %d %d %.1f\n", n, 100 * (c1 - c0) / 1e9 / el, rss, pss, (s1 - s0) / el }'
