#!/usr/bin/env bash
# zelk-cli against the I/O floor and against other builds of it, their runs
# interleaved: round after round, each program once a round (in turn forward
# and backward), so that a change in the load of the machine falls on all of
# them alike. Not a test: it prints figures and asserts nothing.
#
# On a shared machine the floor (readsum) and zelk-cli move by 10-40 % from
# one minute to the next; bench/cli_speed.sh, which runs each program 7 or 9
# times in a row, then compares runs made under different loads. Here each
# wall time is taken by the script around the program alone (no time(1) in
# between), with the processor time from the same run; the median and the
# least of each are printed, and the ratios of the medians to readsum's.
#
#   cli_interleaved.sh [PROGRAM...]    zelk-cli builds to time; default the one in $ZELK_BUILD_DIR
#
#   ZELK_BUILD_DIR   the build folder (default: build in the repository)
#   ZELK_SHARED      the folder of the shared baselines (default: ../shared)
#   SPEED_LINES      lines per corpus (default 1000000)
#   SPEED_RUNS       rounds (default 21)
#   SPEED_KINDS      corpora (default "plain hydrates")
#   SPEED_JOBS       values of --jobs (default "1 0")
#   SPEED_ARGS       more arguments for every zelk-cli (e.g. "--format json")
#   TMPDIR           where the corpora and outputs go (a tmpfs such as
#                    /dev/shm keeps the writes of other work on the disk out
#                    of the figures)
set -euo pipefail
. "$(dirname "$0")/common.sh"
bench_need cli_interleaved g++ python3
if [ ! -f "$shared/bench/readsum.cpp" ]; then
  echo "cli_interleaved: $shared/bench/readsum.cpp not found; set ZELK_SHARED" >&2
  exit 1
fi
programs=()
for program in "$@"; do
  programs+=("$(realpath "$program")")
done
if [ ${#programs[@]} -eq 0 ]; then
  cmake --build "$build" --target zelk-cli >/dev/null
  programs=("$build/app/zelk-cli")
fi
g++ -O2 -o "$work/readsum" "$shared/bench/readsum.cpp"
cp "$root/MW.DAT" "$work/"
cd "$work"
for kind in ${SPEED_KINDS:-plain hydrates}; do
  python3 "$root/bench/make_corpus.py" "$kind" "${SPEED_LINES:-1000000}" 1 >"$work/$kind.txt"
  for jobs in ${SPEED_JOBS:-1 0}; do
    echo "== $kind, --jobs $jobs ${SPEED_ARGS:-}: $(wc -c <"$work/$kind.txt") bytes, ${SPEED_RUNS:-21} rounds"
    python3 - "$work/$kind.txt" "$jobs" "${SPEED_RUNS:-21}" "${SPEED_ARGS:-}" "$work/readsum" "${programs[@]}" <<'EOF'
import os, statistics, sys, time

corpus, jobs, rounds, extra, programs = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split(), sys.argv[5:]
floor = programs[0]
wall = {p: [] for p in programs}
cpu = {p: [] for p in programs}
for r in range(rounds):
    for p in programs if r % 2 == 0 else programs[::-1]:
        argv = [p] if p == floor else [p, "--jobs", jobs] + extra
        fds = [os.open(corpus, os.O_RDONLY), os.open("out", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               os.open(os.devnull, os.O_WRONLY)]
        start = time.perf_counter()
        pid = os.posix_spawn(p, argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, fd, i) for i, fd in enumerate(fds)])
        _, _, usage = os.wait4(pid, 0)
        wall[p].append((time.perf_counter() - start) * 1000)
        cpu[p].append((usage.ru_utime + usage.ru_stime) * 1000)
        for fd in fds:
            os.close(fd)
base = statistics.median(wall[floor])
print(f"  {'program':44s} {'wall: median':>12s} {'least':>8s} {'/ readsum':>10s} {'processor: median':>18s}")
for p in programs:
    name = "readsum" if p == floor else p
    m = statistics.median(wall[p])
    print(f"  {name[-44:]:44s} {m:9.1f} ms {min(wall[p]):5.1f} ms {m / base:8.2f} x {statistics.median(cpu[p]):15.1f} ms")
EOF
  done
done
