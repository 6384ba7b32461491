#!/usr/bin/env bash
# Builds pralk and runs every test twice: in a normal build and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Then checks formatting and
# runs clang-tidy. Installs what it needs on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev strace
          clang-format clang-tidy)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi

jobs=$(nproc)

echo "== normal build"
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DPRALK_BENCH=ON
cmake --build build/normal -j "$jobs"
ctest --test-dir build/normal --output-on-failure -j "$jobs"

echo "== install"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build/normal --prefix "$prefix"
status=0
"$prefix/bin/pralk" 2>/dev/null || status=$?
[[ $status -eq 1 ]] || { echo "installed pralk did not answer a bare call with its usage" >&2; exit 1; }

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPRALK_SANITIZE=ON
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

echo "== clang-format"
mapfile -t sources < <(git ls-files -co --exclude-standard '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== clang-tidy"
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' | grep -v '^fuzz/')
if ! printf '%s\n' "${units[@]}" | xargs -P "$jobs" -n 1 clang-tidy -p build/normal --quiet >build/tidy.log 2>&1; then
    grep -v 'warnings generated' build/tidy.log
    exit 1
fi

echo "== all tests passed"
