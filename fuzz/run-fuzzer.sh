#!/bin/sh
# Runs a fuzz target: first over every kept regression input, then for a bounded
# time from the seeds. Prints the number of executions.
# Usage: run-fuzzer.sh FUZZER SECONDS SEEDS REGRESSIONS WORK-CORPUS
set -eu
fuzzer=$1 seconds=$2 seeds=$3 regressions=$4 corpus=$5

# Every input that once failed must pass now.
kept=$(find "$regressions" -type f ! -name '.*' 2>/dev/null)
if [ -n "$kept" ]; then
    # shellcheck disable=SC2086
    "$fuzzer" -runs=0 $kept 2>&1 | tail -n 3
fi

rm -rf "$corpus" "$corpus.artifacts"
mkdir -p "$corpus" "$corpus.artifacts"
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$corpus.artifacts/" \
    -max_len=4096 "$corpus" "$seeds" > "$corpus.log" 2>&1 || {
    tail -n 40 "$corpus.log"
    echo "the fuzzer failed: its input is in $corpus.artifacts/, keep it under $regressions/ once fixed"
    exit 1
}
grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$corpus.log"
