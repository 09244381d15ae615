#!/usr/bin/env bash
# Fuzzes backup reading and both validators with libFuzzer (ASan + UBSan) for a
# bounded time: FUZZ_SECONDS (default 60). Builds with clang in build-fuzz/.
# Usage: core/companionship/backup/fuzz.sh   (from anywhere)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${LUMO_FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}

cmake -S "$root" -B "$build" -DLUMO_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bundle_fuzz -j2

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$here"/fuzz_corpus/* "$corpus"/
fuzzer=$(find "$build" -name bundle_fuzz -type f -perm -u+x | head -n1)
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus"
