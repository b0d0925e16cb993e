#!/usr/bin/env bash
# Measures duduved-cli against the peer tools, side by side in one run, and prints the ratios.
# Usage: bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
cli="$build/src/cli/duduved-cli"
here=$(cd "$(dirname "$0")" && pwd)
data="$build/bench-data"
lines=${BENCH_LINES:-5200000}
runs=${BENCH_RUNS:-5}
mkdir -p "$data"
list="$data/wordlist-$lines.dic"
[ -s "$list" ] || /usr/bin/python3 "$here/make_wordlist.py" "$list" "$lines"
size=$(stat -c %s "$list")

# Best wall time (s) over $runs runs of a command, with the peak memory (KiB) of that run.
measure() {
  local best_t="" best_m=""
  for _ in $(seq "$runs"); do
    rm -f "$data"/out.*
    cat "$list" > /dev/null
    local start end t m
    start=$(date +%s%N)
    /usr/bin/time -o "$data/time.txt" -f '%M' "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    t=$(awk "BEGIN{printf \"%.3f\", ($end - $start) / 1e9}")
    m=$(cat "$data/time.txt")
    if [ -z "$best_t" ] || awk "BEGIN{exit !($t < $best_t)}"; then best_t=$t; best_m=$m; fi
  done
  echo "$best_t $best_m"
}

row() { printf '  %-40s %8.3f s %9.1f MiB\n' "$1" "$2" "$(awk "BEGIN{print $3/1024}")"; }
ratio() { awk "BEGIN{printf \"%.2f\", $1/$2}"; }

echo "Word list: $lines lines, $(awk "BEGIN{printf \"%.1f\", $size/1048576}") MiB ($list)"
echo
echo "Conversion"
read -r cp_t cp_m < <(measure cp "$list" "$data/out.cp")
read -r cv_t cv_m < <(measure "$cli" convert "$list" "$data/out.txt" "$data/out.rdb")
out_bytes=$(( $(stat -c %s "$data/out.txt") + $(stat -c %s "$data/out.rdb") ))
# cp copies inside the kernel; writing the conversion's output from memory is the other floor.
read -r wr_t wr_m < <(measure sh -c 'head -c "$0" /dev/zero > "$1"' "$out_bytes" "$data/out.zero")
row "cp (the I/O floor)" "$cp_t" "$cp_m"
row "head -c $(( out_bytes / 1048576 ))M /dev/zero > f (output floor)" "$wr_t" "$wr_m"
row "duduved-cli convert" "$cv_t" "$cv_m"
echo "  outputs / input size: $(ratio "$out_bytes" "$size")"
echo "  convert time / cp time: $(ratio "$cv_t" "$cp_t")  (cp writes about a quarter of the bytes; the target is the output floor)"
echo "  convert time / output floor: $(ratio "$cv_t" "$wr_t")  (target: at most 1.25)"
echo
echo "Sort"
read -r s1_t s1_m < <(measure env LC_ALL=C sort "$list" -o "$data/out.sort1")
read -r s2_t s2_m < <(measure env LC_ALL=C sort --parallel=2 "$list" -o "$data/out.sort2")
read -r ds_t ds_m < <(measure "$cli" sort "$list" "$data/out.sorted")
row "LC_ALL=C sort" "$s1_t" "$s1_m"
row "LC_ALL=C sort --parallel=2" "$s2_t" "$s2_m"
row "duduved-cli sort" "$ds_t" "$ds_m"
best=$(awk "BEGIN{print ($s1_t < $s2_t) ? $s1_t : $s2_t}")
echo "  speed-up over the faster sort: $(ratio "$best" "$ds_t")  (target: at least 1.5)"
echo "  sort peak memory / input size: $(awk "BEGIN{printf \"%.2f\", $ds_m*1024/$size}")  (target: at most 2)"
rm -f "$data"/out.* "$data/time.txt"

if [ -x "$here/ftp_bench.sh" ]; then
  echo
  bash "$here/ftp_bench.sh" "$build"
  echo
  bash "$here/ftp_bench.sh" --tls "$build"
fi
