#!/usr/bin/env bash
# Builds the fuzz targets with clang, seeds them with tape images from the project's generator
# and runs each for a bounded time. Any crash, hang, leak or failed check fails the run; the
# input that caused it is kept in the work folder and printed in base64.
#
#   fuzz/run.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAPE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
work=$(mktemp -d)
mkdir -p "$work/seeds"
for seed in 1 2 3 4 5 6; do
  "$build/bin/tapegen" --records "$seed" --words "1-$((seed * 5))" --leader "$((seed % 3))" \
    --gap "$((seed % 4))" --seed "$seed" "$work/seeds/gen$seed.abs"
done
head -c 64 /dev/zero >"$work/seeds/zeros.abs"
# Listings for tapemake, whose first byte is the words per record.
printf '\033001000  000001  \r\n001001  000002  AB\r\n# x\n\n177777 7\n200000 1' >"$work/seeds/listing.lst"

targets=(tapeshow_fuzz tapelist_fuzz tapejoin_fuzz differential_fuzz tapemap_fuzz tapediff_fuzz tapemake_fuzz
  tapesplit_fuzz json_fuzz)
run() {
  local target=$1
  mkdir -p "$work/$target"
  if "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$target-" "$work/$target" "$work/seeds" >"$work/$target.log" 2>&1; then
    echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$') runs, no faults"
  else
    echo "$target: FAILED"
    tail -n 30 "$work/$target.log"
    for artifact in "$work/$target"-*; do [ -f "$artifact" ] && echo "input: $(base64 -w0 "$artifact")"; done
    return 1
  fi
}
pids=()
for target in "${targets[@]}"; do
  run "$target" &
  pids+=($!)
  # At most as many at once as there are processors.
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do sleep 1; done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ $status -eq 0 ] && rm -rf "$work"
exit $status
