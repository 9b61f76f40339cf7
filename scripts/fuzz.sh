#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz and runs each for a bounded time:
#   scripts/fuzz.sh [seconds per target, default 30]
# Each starts from its committed seeds in fuzz/corpus/<target>/ (new inputs it finds go to
# build-fuzz/corpus/). Any crash, sanitizer report or failed check stops the run with an error, and
# the input that caused it is left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
targets=(ini settings standin_options s2p inplaced_numbers touchstone_reader port_file trace_reply)

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEMRA_FUZZ=ON -DZEMRA_BUILD_TESTS=OFF -DZEMRA_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz --target zemra_fuzzers

# Absolute paths: a target may change its current directory (the s2p target works in a directory of
# its own).
root="$PWD"
mkdir -p build-fuzz/artifacts
for target in "${targets[@]}"; do
  corpus="$root/build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  echo "== fuzz_$target for ${seconds} s"
  QT_QPA_PLATFORM=offscreen build-fuzz/bin/"fuzz_$target" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=65536 -print_final_stats=0 \
    -artifact_prefix="$root/build-fuzz/artifacts/$target-" \
    "$corpus" "$root/fuzz/corpus/$target" 2>&1 | { grep -v -e '^#[0-9]' -e '^"' -e '^###' -e 'NEW_FUNC' || true; } || { echo "fuzz_$target failed"; exit 1; }
done
echo "All fuzz targets ran ${seconds} s each without a finding."
