#!/usr/bin/env bash
# Times the tools against the general tools a user would otherwise reach for, on a 64 MiB tape
# image of 27-word records, interleaved round by round, and prints the median times, their ratio
# and each tool's peak resident memory on a 16 MiB and a 64 MiB image: tapeshow and tapelist
# (listing to /dev/null) against xxd, tapejoin (the image joined with itself into a new file)
# against cat of the same two files.
#
#   bench/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/tapegen" --size $((64 << 20)) --words 27 --seed 1 "$work/big.abs"
"$bin/tapegen" --size $((16 << 20)) --words 27 --seed 1 "$work/small.abs"

# Wall time of one run of "$@" in seconds, its output already redirected by the caller.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo "scale=4; ($end - $start) / 1000000000" | bc
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# Peak resident memory of one run: the run functions start their program through $wrap.
wrap=()
peakKiB() {
  wrap=(/usr/bin/time -o "$work/peak" -f %M)
  "$@"
  wrap=()
  cat "$work/peak"
}

# The commands under test, each a function of the tape image it reads.
run_xxd() { "${wrap[@]}" xxd "$1" >/dev/null; }
run_tapeshow() { "${wrap[@]}" "$bin/tapeshow" "$1" >/dev/null; }
run_tapelist() { printf '%s\n/dev/null\n' "$1" | "${wrap[@]}" "$bin/tapelist" >/dev/null; }
# Joining an image with itself into a new file, against cat of the same two files.
run_cat() { "${wrap[@]}" cat "$1" "$1" >"$work/joined"; }
run_tapejoin() {
  printf '%s\nn\n%s\n%s\n\n' "$work/joined" "$1" "$1" | "${wrap[@]}" "$bin/tapejoin" >/dev/null
}

# compare NAME BASELINE TARGET: interleaved rounds of both, then the ratio and memory.
compare() {
  local name=$1 baseline=$2 target=$3 a=() b=()
  for ((i = 0; i < rounds; i++)); do
    rm -f "$work/joined"
    a+=("$(seconds "$baseline" "$work/big.abs")")
    rm -f "$work/joined"
    b+=("$(seconds "$target" "$work/big.abs")")
  done
  local ta tb
  ta=$(printf '%s\n' "${a[@]}" | median)
  tb=$(printf '%s\n' "${b[@]}" | median)
  printf '%-9s %8.3f s   %-9s %8.3f s   ratio %.3f   peak %s KiB (16 MiB) / %s KiB (64 MiB)\n' \
    "$name" "$tb" "${baseline#run_}" "$ta" "$(echo "scale=4; $tb / $ta" | bc)" \
    "$(peakKiB "$target" "$work/small.abs")" "$(peakKiB "$target" "$work/big.abs")"
}

echo "64 MiB tape image, $rounds interleaved rounds, median times"
compare tapeshow run_xxd run_tapeshow
compare tapelist run_xxd run_tapelist
compare tapejoin run_cat run_tapejoin
