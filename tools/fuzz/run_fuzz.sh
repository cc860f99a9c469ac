#!/usr/bin/env bash
# Runs every fuzz harness for a bounded time each: first over its seed corpus and
# regression inputs (tools/fuzz/corpus/<name>/), then on new inputs. A crash,
# sanitizer report (undefined behaviour included), leak or harness finding fails
# the run; what it found is kept in fuzz-out/.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-fuzz}
seconds=${2:-5}
out=fuzz-out
mkdir -p "$out"
status=0
for bin in "$build"/tools/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin"); name=${name#fuzz_}
  seeds=tools/fuzz/corpus/$name
  work=$out/corpus-$name
  mkdir -p "$work" "$seeds"
  log=$out/$name.log
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
       "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
       -artifact_prefix="$out/$name-" -print_final_stats=1 "$work" "$seeds" > "$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    printf 'fuzz %-17s ok   %4ss  %s inputs\n' "$name" "$seconds" "$runs"
  else
    printf 'fuzz %-17s FAILED (see %s)\n' "$name" "$log"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
