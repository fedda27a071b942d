#!/bin/sh
# The main loop's idle cost: ov with an open line (a peer that prints a greeting and
# then stays silent) on the offscreen platform; reports the CPU it used over a
# measuring window as a percentage of one core.
# usage: bench/session/idle_cpu.sh [build-dir] [seconds] [peer command]
# (a peer that exits at once measures a line that has hung up)
set -e
build="${1:-build}"
seconds="${2:-10}"
peer="${3:-printf 'CONNECT 115200\\r\\n'; exec sleep 3600}"
ov="$(cd "$build" && pwd)/bin/ov"
suite="$(mktemp -d)"
trap 'kill $pid 2>/dev/null || true; rm -rf "$suite"' EXIT
cd "$suite"
# ov keeps its files in the folder --suite names, here the temporary one.
# A first run creates the record; choose COM1 and skip the first-run questions.
QT_QPA_PLATFORM=offscreen "$ov" --suite "$suite" >/dev/null 2>&1 & pid=$!
while [ ! -s OV.PRM ]; do sleep 0.1; done
sleep 0.5; kill -TERM $pid; wait $pid || true
python3 - <<'PY'
with open("OV.PRM", "r+b") as f:
    f.seek(410); f.write((0).to_bytes(2, "little"))   # port: COM1
    f.seek(478); f.write((1).to_bytes(2, "little"))   # first run done
PY
printf 'COM1=exec:%s\n' "$peer" > PORTS.INI
QT_QPA_PLATFORM=offscreen "$ov" --suite "$suite" >/dev/null 2>&1 & pid=$!
sleep 2
ticks() { awk '{print $14 + $15}' /proc/$pid/stat; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s.%N)
kill -TERM $pid; wait $pid || true
PEER="$peer" awk -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v hz="$hz" 'BEGIN { peer = ENVIRON["PEER"];
    cpu = (t1 - t0) / hz; wall = s1 - s0;
    printf "ov idle, line peer [%s]: %.3f s CPU in %.1f s = %.2f %% of a core\n", peer, cpu, wall, 100 * cpu / wall }'
