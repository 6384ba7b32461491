#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang, writes their seed corpora and runs each for
# SECONDS (default 30). Fails on any report: a crash, a sanitizer finding, a failed
# check, a timeout or running out of memory. Findings land in build/fuzz/findings.
#
#   bash fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRALK_FUZZ=ON -DPRALK_TESTS=OFF
cmake --build build/fuzz -j "$(nproc)"
if ! printf '%s\n' fuzz/*.cpp | xargs -P "$(nproc)" -n 1 clang-tidy -p build/fuzz --quiet >build/fuzz/tidy.log 2>&1; then
    grep -v 'warnings generated' build/fuzz/tidy.log
    exit 1
fi

out=$PWD/build/fuzz
rm -rf "$out/seeds" "$out/findings"
targets=(reader cut imd flux)
for target in "${targets[@]}"; do
    mkdir -p "$out/seeds/$target" "$out/corpus/$target"
done
mkdir -p "$out/findings"
"$out/fuzz/make_seed_corpus" "$out/seeds/reader" "$out/seeds/cut" "$out/seeds/imd" "$out/seeds/flux"

# The targets' work folders go here and are removed with it.
TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

status=0
for target in "${targets[@]}"; do
    echo "== $target: ${seconds}s"
    # The cut target's messages go to /dev/null (-close_fd_mask); reports do not.
    # The largest seed is a disk of 27 tracks; inputs may grow a little past it.
    if ! "$out/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=131072 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$out/findings/$target-" \
        "$out/corpus/$target" "$out/seeds/$target" 2>&1 | tail -n 40; then
        status=1
    fi
done
if ((status != 0)) || [[ -n $(ls -A "$out/findings") ]]; then
    echo "fuzzing found problems; inputs in $out/findings" >&2
    exit 1
fi
echo "== no findings"
