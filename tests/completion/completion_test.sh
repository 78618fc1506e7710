#!/usr/bin/env bash
# Completes command lines of the tape image tools through the completion file, in a
# directory that holds tape images, another file, a file named like an option and a directory,
# and compares the candidates offered with the expected ones.
#
#   completion_test.sh COMPLETION_FILE PROGRAM...
set -u
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed: skipped"; exit 77; }
source "$framework"
source "$1"
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
touch a.abs B.ABS notes.txt ./-x
mkdir sub

failures=0
# Every program of the build's list is completed by its own function.
for program in "$@"; do
  registered=$(complete -p "$program" 2>/dev/null)
  if [ "$registered" != "complete -F _$program $program" ]; then
    echo "FAIL: $program: completed as '$registered'"
    failures=$((failures + 1))
  fi
done
# Completes LINE at its end, cut into words as bash cuts them ("=" is a word of its own).
check() {
  local line=$1 expected=$2 got words
  read -ra words <<<"${line//=/ = }"
  [[ $line == *" " ]] && words+=("")
  COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  "_${words[0]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | xargs)
  expected=$(printf '%s\n' $expected | LC_ALL=C sort | xargs)
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$line': offered '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

# Tape images and directories first; any file when none of them fits.
check 'tapeshow ' 'a.abs B.ABS sub'
check 'tapeshow n' 'notes.txt'
check 'tapelist x' ''
check 'tapejoin s' 'sub'
check 'tapemap ' 'a.abs B.ABS sub'
check 'tapediff n' 'notes.txt'
# tapemake reads listings: any file, not tape images first; its output, written, any file too.
check 'tapemake ' '-x B.ABS a.abs notes.txt sub'
check 'tapemake -o ' '-x B.ABS a.abs notes.txt sub'
check 'tapemake --output=n' 'notes.txt'
check 'tapemake --words ' ''
# tapesplit reads a tape image; its prefix is a directory and a name, its --zeros a number.
check 'tapesplit ' 'a.abs B.ABS sub'
check 'tapesplit -p ' 'sub'
check 'tapesplit --prefix=s' 'sub'
check 'tapesplit --zeros ' ''
check 'tapesplit -' '-h --help -V --version --zeros -p --prefix -n --dry-run --'
check 'tapesplit --d' '--dry-run'
check 'tapesplit -n -- -' '-x'
# Options, and for tapeshow the files that begin with "-" as well.
check 'tapeshow -' '-h --help -V --version -- -x'
check 'tapeshow --v' '--version'
check 'tapelist -' '-h --help -V --version --check --json --'
check 'tapelist --c' '--check'
check 'tapejoin -' '-h --help -V --version -o --output --no-leader --'
check 'tapejoin --n' '--no-leader'
check 'tapemap -' '-h --help -V --version --json --picture --color= --svg -o --output --'
check 'tapemap --color=a' 'auto always'
check 'tapemap --svg -o ' '-x B.ABS a.abs notes.txt sub'
check 'tapediff -' '-h --help -V --version -q --brief -s --silent --json --picture --color= --'
check 'tapediff --color=n' 'never'
check 'tapemake -' '-h --help -V --version -o --output -w --words --no-leader --'
check 'tapemake --w' '--words'
# After "--" every word is a file name.
check 'tapelist -- -' '-x'
check 'tapejoin -o out.abs -- -' '-x'
check 'tapediff -- -' '-x'
# The output of tapejoin, given apart or after "=": any file, since it is written.
check 'tapejoin -o ' '-x B.ABS a.abs notes.txt sub'
check 'tapejoin --output ' '-x B.ABS a.abs notes.txt sub'
check 'tapejoin --output=n' 'notes.txt'
check 'tapejoin -o out.abs ' 'a.abs B.ABS sub'
# tapelist's listing, the second operand, is written: any file; the image before it, and every
# operand of --check, a tape image.
check 'tapelist ' 'a.abs B.ABS sub'
check 'tapelist a.abs ' '-x B.ABS a.abs notes.txt sub'
check 'tapelist - n' 'notes.txt'
check 'tapelist -- -x ' '-x B.ABS a.abs notes.txt sub'
check 'tapelist --check a.abs ' 'a.abs B.ABS sub'
check 'tapelist a.abs --check ' 'a.abs B.ABS sub'
# Nothing after --help or --version.
check 'tapeshow --help ' ''
check 'tapejoin -V ' ''

[ $failures -eq 0 ] || exit 1
echo "all completions as expected"
