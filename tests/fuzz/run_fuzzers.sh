#!/usr/bin/env bash
# Runs each fuzz harness of the fuzz preset's build for a while and sums up
# what it saw. Usage: run_fuzzers.sh BUILD_DIR SECONDS [HARNESS...]
#
# Each harness starts from its seeds (tests/fuzz/seeds/<name> and tests/data)
# and keeps what it learns in BUILD_DIR/fuzz-corpus/<name>, so a later run
# goes on from there. An input that breaks a property or crashes is kept as
# BUILD_DIR/fuzz-findings/<name>-crash-*; replay it with
#   BUILD_DIR/tests/fuzz/fuzz_<name> FILE
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
data="$(cd "$here/../data" && pwd)"
build="$1"
seconds="$2"
shift 2
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(json search_page pr_view check_pages github_date links preview_links ledger record)
fi

dictionary() {
  case "$1" in
    links | preview_links) echo "$here/links.dict" ;;
    github_date) echo "$here/date.dict" ;;
    *) echo "$here/json.dict" ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
mkdir -p "$build/fuzz-findings" "$build/fuzz-logs"

failed=()
summary=()
for name in "${harnesses[@]}"; do
  program="$build/tests/fuzz/fuzz_$name"
  if [ ! -x "$program" ]; then
    echo "fuzz: no harness $program" >&2
    exit 2
  fi
  corpus="$build/fuzz-corpus/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$corpus"
  echo "fuzz: $name for ${seconds}s"
  "$program" "$corpus" "$here/seeds/$name" "$data" \
    -dict="$(dictionary "$name")" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$name-" >"$log" 2>&1
  status=$?
  last="$(grep -E '^#[0-9]+' "$log" | tail -n 1)"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  coverage="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  features="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  inputs="$(ls "$corpus" | wc -l)"
  summary+=("$(printf '%-14s %10s runs %7s/s  cov %5s  ft %6s  corpus %5s' "$name" "${runs:-?}" "${rate:-?}" \
    "${coverage:-?}" "${features:-?}" "$inputs")")
  if [ $status -ne 0 ]; then
    failed+=("$name")
    echo "fuzz: $name found a problem (log: $log)" >&2
    grep -E 'property broken|ERROR: |SUMMARY: |runtime error|Test unit written' "$log" | head -n 20 >&2
  fi
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: problems found by ${failed[*]}" >&2
  exit 1
fi
