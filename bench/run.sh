#!/usr/bin/env bash
# Times the tools as a user runs them, each against the general tool a user would otherwise reach
# for, interleaved run by run so that a drift of the machine's speed meets both alike:
#
#  1. a tape image of about 100 KiB, where starting a process is most of the cost: each tool,
#     cat of the same file to a file and a program that does nothing, many runs each, median;
#     tapeshow's text and tapelist's listing go to /dev/null, tapejoin writes a file;
#  2. 1 GiB of zero bytes before a record, which every tool has to skip, against cat reading it:
#     written out, and as a sparse file whose zeros are a hole;
#  3. a 64 MiB tape image of 27-word records: tapeshow and tapelist (listing to /dev/null) against
#     xxd, tapejoin (the image joined with itself into a new file) against cat of the same two files;
#  4. each tool's peak resident memory from a 1 KiB image to the 1 GiB one;
#  5. tapesplit on tapes of four sections, 100 KiB and 64 MiB, against cat of the tape to a file;
#  6. the outputs for scripts and for the eye, each against the text of the same tool on the
#     100 KiB and the 64 MiB image, all to /dev/null: tapemap --json, --picture and --svg against
#     tapemap; tapediff --json against tapediff, of the image and the program's image, which
#     differ at most addresses; tapelist --check --json against tapelist --check; and their peak
#     resident memory.
#
# tapemap and tapediff (the image against a copy of it) run beside them, against cat on the
# small image and against tapelist on the large one; tapemake builds the smaller images again
# from their listings, timed against cat of the listing it reads on the small image.
#
#   bench/run.sh [ROUNDS] [SMALL_RUNS]
#
# ROUNDS (default 7) runs of each command on the 64 MiB image, SMALL_RUNS (default 301) on the
# 100 KiB one. Times come from bash's own clock, EPOCHREALTIME, so no process is started to read it.
# The images, 1.3 GiB in all with their copies and listings, are made in a temporary directory
# and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
runs=${2:-301}
if [ "${BASH_VERSINFO[0]}" -lt 5 ]; then
  echo "bench/run.sh: needs bash 5 or later for EPOCHREALTIME" >&2
  exit 1
fi
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel >/dev/null
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/tapegen" --size 1024 --words 1-27 --seed 1 "$work/1k.abs"
"$bin/tapegen" --size $((100 << 10)) --words 1-27 --seed 1 "$work/100k.abs"
"$bin/tapegen" --size $((16 << 20)) --words 27 --seed 1 "$work/16m.abs"
"$bin/tapegen" --size $((64 << 20)) --words 27 --seed 1 "$work/64m.abs"
"$bin/tapegen" --records 1 --leader 0 --seed 1 "$work/one.abs"
# Tapes of four sections for tapesplit, of about 100 KiB and 64 MiB: tapegen's images, each with
# its leader and trailer of 20 zeros, one after the other.
for seed in 1 2 3 4; do
  "$bin/tapegen" --size $((25 << 10)) --words 1-27 --seed "$seed" "$work/part-small-$seed"
  "$bin/tapegen" --size $((16 << 20)) --words 27 --seed "$seed" "$work/part-large-$seed"
done
cat "$work"/part-small-* >"$work/100k-sections.abs"
cat "$work"/part-large-* >"$work/64m-sections.abs"
rm "$work"/part-*
# A program as a tape usually holds one: 46000 words at addresses that follow one another, in
# records of 27, about 100 KiB; tapegen's records lie anywhere in memory instead.
awk 'BEGIN { for (i = 0; i < 46000; i++) printf "%06o  %06o\n", i, i * 40503 % 65536 }' \
  >"$work/program.txt"
"$bin/tapemake" -o "$work/100k-program.abs" "$work/program.txt"
{
  head -c $((1 << 30)) /dev/zero
  cat "$work/one.abs"
} >"$work/1g-zeros.abs"
truncate -s $((1 << 30)) "$work/1g-hole.abs"
cat "$work/one.abs" >>"$work/1g-hole.abs"
# The answers of the two dialogues for each image: tapelist lists it to /dev/null, tapejoin copies
# it once, or twice after itself.
# tapediff compares each image with a copy of it (the 1 GiB one with a second link to it), and
# tapemake builds the smaller ones again from their listings.
for image in "$work"/*.abs; do
  case $image in
    */1g-*) ln "$image" "$image.copy" ;;
    *) cp "$image" "$image.copy" ;;
  esac
  case $image in */1k.abs | */100k.abs | */16m.abs) "$bin/tapelist" "$image" "$image.lst" ;; esac
  printf '%s\n/dev/null\n' "$image" >"$image.list"
  printf '%s\nn\n%s\n\n' "$work/joined" "$image" >"$image.join"
  printf '%s\nn\n%s\n%s\n\n' "$work/joined" "$image" "$image" >"$image.join2"
done

# Microseconds one run of "$@" takes.
micros() {
  local start=$EPOCHREALTIME end
  "$@"
  end=$EPOCHREALTIME
  echo $((${end//[.,]/} - ${start//[.,]/}))
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
ratio() { echo "scale=4; $1 / $2" | bc; }
# Peak resident memory of one run in KiB: the run functions start their program through $wrap.
wrap=()
peakKiB() {
  wrap=(/usr/bin/time -o "$work/peak" -f %M)
  "$@"
  wrap=()
  tail -n 1 "$work/peak"  # after a line of its own where the status is not 0
}

# The commands, each a function of the tape image it reads.
run_empty() { "${wrap[@]}" "$bin/empty"; }
run_cat() { "${wrap[@]}" cat "$1" >"$work/copy"; }
run_catnull() { "${wrap[@]}" cat "$1" >/dev/null; }
run_cat2() { "${wrap[@]}" cat "$1" "$1" >"$work/joined"; }
run_xxd() { "${wrap[@]}" xxd "$1" >/dev/null; }
run_tapeshow() { "${wrap[@]}" "$bin/tapeshow" "$1" >/dev/null; }
run_tapelist() { "${wrap[@]}" "$bin/tapelist" <"$1.list" >/dev/null; }
run_tapejoin() { "${wrap[@]}" "$bin/tapejoin" <"$1.join" >/dev/null; }
run_tapejoin2() { "${wrap[@]}" "$bin/tapejoin" <"$1.join2" >/dev/null; }
run_tapemap() { "${wrap[@]}" "$bin/tapemap" "$1" >/dev/null; }
run_tapediff() { "${wrap[@]}" "$bin/tapediff" "$1" "$1.copy" >/dev/null; }
run_tapemake() { "${wrap[@]}" "$bin/tapemake" -o "$work/made" "$1.lst"; }
run_tapesplit() { "${wrap[@]}" "$bin/tapesplit" -p "$work/section" "$1" >/dev/null; }
run_catlisting() { "${wrap[@]}" cat "$1.lst" >"$work/copy"; }
run_mapjson() { "${wrap[@]}" "$bin/tapemap" --json "$1" >/dev/null; }
run_mappicture() { "${wrap[@]}" "$bin/tapemap" --picture "$1" >/dev/null; }
run_mapsvg() { "${wrap[@]}" "$bin/tapemap" --svg "$1" >/dev/null; }
# tapediff's status is 1 where the loads differ, as here.
run_difftext() { "${wrap[@]}" "$bin/tapediff" "$1" "$work/100k-program.abs" >/dev/null || true; }
run_diffjson() {
  "${wrap[@]}" "$bin/tapediff" --json "$1" "$work/100k-program.abs" >/dev/null || true
}
run_check() { "${wrap[@]}" "$bin/tapelist" --check "$1"; }
run_checkjson() { "${wrap[@]}" "$bin/tapelist" --check --json "$1" >/dev/null; }

# medians IMAGE RUNS NAME...: runs the commands in turn, RUNS rounds, and leaves the median
# microseconds of each in median_NAME.
medians() {
  local image=$1 n=$2 name i
  shift 2
  for name in "$@"; do : >"$work/$name.us"; done
  for ((i = 0; i < n; i++)); do
    for name in "$@"; do micros "run_$name" "$image" >>"$work/$name.us"; done
  done
  for name in "$@"; do printf -v "median_$name" '%s' "$(median <"$work/$name.us")"; done
}

echo "100 KiB tape image, $runs interleaved runs each, median times"
medians "$work/100k.abs" "$runs" empty cat tapeshow tapelist tapejoin tapemap tapediff catlisting \
  tapemake
printf '%-10s %7s   %7s   %8s   %s\n' program time "x cat" "x empty" "peak memory"
for name in empty cat tapeshow tapelist tapejoin tapemap tapediff catlisting tapemake; do
  us=median_$name
  against=$median_cat
  [ "$name" = tapemake ] && against=$median_catlisting  # tapemake reads the listing
  printf '%-10s %7.3f ms %7.3f   %8.3f   %s KiB\n' "$name" "$(ratio "${!us}" 1000)" \
    "$(ratio "${!us}" "$against")" "$(ratio "${!us}" "$median_empty")" \
    "$(peakKiB "run_$name" "$work/100k.abs")"
done

echo
echo "100 KiB tape image of one program, $runs interleaved runs each, median times"
medians "$work/100k-program.abs" "$runs" cat tapemap tapediff
for name in tapemap tapediff; do
  us=median_$name
  printf '%-10s %7.3f ms %7.3f x cat\n' "$name" "$(ratio "${!us}" 1000)" "$(ratio "${!us}" "$median_cat")"
done

echo
echo "A tape of four sections, 100 KiB, $runs interleaved runs each, median times"
medians "$work/100k-sections.abs" "$runs" cat tapesplit
printf '%-10s %7.3f ms %7.3f x cat, cat %7.3f ms\n' tapesplit "$(ratio "$median_tapesplit" 1000)" \
  "$(ratio "$median_tapesplit" "$median_cat")" "$(ratio "$median_cat" 1000)"

echo
# zeros IMAGE: each tool against cat reading the image, median of 3 runs.
zeros() {
  medians "$1" 3 catnull tapeshow tapelist tapejoin tapemap tapediff
  for name in catnull tapeshow tapelist tapejoin tapemap tapediff; do
    us=median_$name
    printf '%-9s %7.3f s %9.3f x cat\n' "$name" "$(ratio "${!us}" 1000000)" \
      "$(ratio "${!us}" "$median_catnull")"
  done
}
echo "1 GiB of zero bytes before one record, median of 3 runs"
zeros "$work/1g-zeros.abs"
echo
echo "The same as a sparse file, its zeros a hole, median of 3 runs"
zeros "$work/1g-hole.abs"

echo
echo "64 MiB tape image, $rounds interleaved rounds, median times"
# compare NAME BASELINE TARGET: both in turn on the 64 MiB image, then the ratio.
compare() {
  local name=$1 baseline=$2 target=$3
  medians "$work/64m.abs" "$rounds" "$baseline" "$target"
  local ta=median_$baseline tb=median_$target
  printf '%-9s %8.3f s   %-5s %8.3f s   ratio %.3f\n' "$name" "$(ratio "${!tb}" 1000000)" \
    "$baseline" "$(ratio "${!ta}" 1000000)" "$(ratio "${!tb}" "${!ta}")"
}
compare tapeshow xxd tapeshow
compare tapelist xxd tapelist
compare tapejoin cat2 tapejoin2
compare tapemap tapelist tapemap
compare tapediff tapelist tapediff
medians "$work/64m-sections.abs" "$rounds" cat tapesplit
printf '%-9s %8.3f s   %-5s %8.3f s   ratio %.3f   (a tape of four sections)\n' tapesplit \
  "$(ratio "$median_tapesplit" 1000000)" cat "$(ratio "$median_cat" 1000000)" \
  "$(ratio "$median_tapesplit" "$median_cat")"

echo
echo "Peak resident memory (KiB) by image"
printf '%-9s %8s %8s %8s %8s %8s\n' program "1 KiB" "100 KiB" "16 MiB" "64 MiB" "1 GiB 0s"
for name in tapeshow tapelist tapejoin tapemap tapediff tapemake; do
  printf '%-9s' "$name"
  for image in 1k 100k 16m 64m 1g-zeros; do
    if [ "$name" = tapemake ] && [ ! -e "$work/$image.abs.lst" ]; then
      printf ' %8s' -  # no listing of the largest images
    else
      printf ' %8s' "$(peakKiB "run_$name" "$work/$image.abs")"
    fi
  done
  echo
done
printf '%-9s' tapesplit
for image in 100k-sections 64m-sections 1g-zeros; do
  printf ' %8s' "$(peakKiB run_tapesplit "$work/$image.abs")"
done
echo "   (100 KiB and 64 MiB of four sections, 1 GiB of zeros)"

echo
# outputs IMAGE RUNS: the outputs for scripts and for the eye against the text of the same tool.
outputs() {
  medians "$1" "$2" tapemap mapjson mappicture mapsvg difftext diffjson check checkjson
  local pairs=("mapjson tapemap" "mappicture tapemap" "mapsvg tapemap" "diffjson difftext"
    "checkjson check")
  printf '%-10s %9s   %-8s %9s   %6s   %s\n' output time against time ratio "peak memory"
  for pair in "${pairs[@]}"; do
    read -r name text <<<"$pair"
    local us=median_$name ut=median_$text
    printf '%-10s %9.3f ms %-8s %9.3f ms %6.3f   %s KiB\n' "$name" "$(ratio "${!us}" 1000)" \
      "$text" "$(ratio "${!ut}" 1000)" "$(ratio "${!us}" "${!ut}")" "$(peakKiB "run_$name" "$1")"
  done
}
echo "The outputs for scripts and for the eye, 100 KiB tape image, $runs interleaved runs each"
outputs "$work/100k.abs" "$runs"
echo
echo "The same on the 64 MiB tape image, $rounds interleaved rounds"
outputs "$work/64m.abs" "$rounds"
