#!/usr/bin/env bash
# measure.sh NAME SECONDS [--smaps FILE] COMMAND...: starts COMMAND, lets it
# settle for a second, then watches it for SECONDS and prints one line:
#   NAME cpu_percent peak_rss_kib peak_pss_kib main_wakeups_per_s
#        peak_uss_kib wakeups_per_s peak_anonymous_kib
# CPU is the sum over the process's threads of the run time in
# /proc/PID/task/*/schedstat (nanoseconds, not clock ticks). Wake-ups are
# voluntary and involuntary context switches: main_wakeups those of the main
# thread alone, wakeups those of every thread of the process, each thread
# counted from the start of the window (or its birth in it) to its last
# sample, so threads that end inside the window still count. Peak PSS and
# USS (Private_Clean + Private_Dirty) and anonymous memory (heap, stacks:
# what no other process on the machine can share) are the largest of the
# samples taken every 0.2 s from /proc/PID/smaps_rollup; peak RSS is VmHWM. With --smaps,
# the process's /proc/PID/smaps is copied to FILE at the end.
set -euo pipefail
name=$1 seconds=$2
shift 2
smaps=
if [ "${1:-}" = "--smaps" ]; then smaps=$2; shift 2; fi
"$@" >/dev/null 2>&1 &
pid=$!
sleep 1
if ! kill -0 "$pid" 2>/dev/null; then
    echo "measure: $name ended before it was measured: $*" >&2
    exit 1
fi
cpu_ns() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
# "TID SWITCHES" for every thread of the process.
thread_switches() {
    local status
    for status in /proc/"$pid"/task/*/status; do
        awk -v f="$status" '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ {s += $2}
            END { if (NR) { split(f, p, "/"); print p[5], s } }' "$status" 2>/dev/null || true
    done
}
memory() {
    awk '/^Pss:/ {p = $2} /^Private_Clean:|^Private_Dirty:/ {u += $2} /^Anonymous:/ {a = $2}
        END {print p + 0, u + 0, a + 0}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo "0 0 0"
}
samples=$(mktemp)
trap 'rm -f "$samples"' EXIT
c0=$(cpu_ns) t0=$(date +%s%N)
thread_switches | sed 's/^/start /' >>"$samples"
peak_pss=0 peak_uss=0 peak_anon=0
end=$(($(date +%s%N) + seconds * 1000000000))
while [ "$(date +%s%N)" -lt "$end" ]; do
    read -r p u a < <(memory)
    [ "$p" -gt "$peak_pss" ] && peak_pss=$p
    [ "$u" -gt "$peak_uss" ] && peak_uss=$u
    [ "$a" -gt "$peak_anon" ] && peak_anon=$a
    thread_switches | sed 's/^/seen /' >>"$samples"
    sleep 0.2
done
c1=$(cpu_ns) t1=$(date +%s%N)
thread_switches | sed 's/^/seen /' >>"$samples"
rss=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
[ -n "$smaps" ] && cat "/proc/$pid/smaps" >"$smaps"
kill "$pid"
wait "$pid" 2>/dev/null || true
# Each thread's switches in the window: its last sample less its first
# (zero for a thread born after the window opened).
awk -v main="$pid" '
    $1 == "start" { first[$2] = $3 }
    $1 == "seen" { last[$2] = $3 }
    END {
        for (t in last) { d = last[t] - first[t]; all += d; if (t == main) m = d }
        print m + 0, all + 0
    }' "$samples" >"$samples.sum"
read -r main_switches all_switches <"$samples.sum"
rm -f "$samples.sum"
awk -v n="$name" -v c0="$c0" -v c1="$c1" -v ms="$main_switches" -v as="$all_switches" \
    -v t0="$t0" -v t1="$t1" -v rss="$rss" -v pss="$peak_pss" -v uss="$peak_uss" -v anon="$peak_anon" 'BEGIN {
        el = (t1 - t0) / 1e9
        printf "%s %.3f %d %d %.1f %d %.1f %d\n", n, 100 * (c1 - c0) / 1e9 / el, rss, pss, ms / el, uss, as / el, anon }'
