#!/usr/bin/env bash
# Runs every fuzz target of a build folder for FUZZ_SECONDS seconds each (default 60), one after
# the other, starting from the seed corpus in fuzz/corpus/<target>/ (its crash-* files are the
# regression cases of earlier findings). New inputs go to <build>/fuzz/corpus/<target>/, findings
# to <build>/fuzz/findings/<target>/. Prints the executions per target and exits non-zero when any
# target found something.
#   usage: fuzz/run.sh BUILD_FOLDER [TARGET ...]
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: fuzz/run.sh BUILD_FOLDER [TARGET ...]}
shift
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(settings text_line sort ftp_reply pasv_reply size_reply password lower_case)
fi

failed=()
summary=()
for target in "${targets[@]}"; do
  program="$build/fuzz/fuzz_$target"
  corpus="$build/fuzz/corpus/$target"
  findings="$build/fuzz/findings/$target"
  log="$build/fuzz/$target.log"
  mkdir -p "$corpus" "$findings"
  echo "== fuzz_$target for ${seconds} s" >&2
  # -timeout: one input that runs this long is a finding (a hang); -rss_limit_mb: so is memory.
  "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$target" \
    >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  summary+=("$(printf '%-12s %10s runs  exit %d' "$target" "${runs:-?}" "$status")")
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    grep -E -m 5 'ERROR|check failed|runtime error|SUMMARY|Test unit written' "$log" >&2
    echo "   log: $log" >&2
  fi
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found something in: ${failed[*]}" >&2
  exit 1
fi
