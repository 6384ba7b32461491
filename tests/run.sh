#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds pralk and runs every test twice: in a normal build and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Checks the install, lints the
# manual pages and runs README's first command as on a machine without GoogleTest.
# Then checks formatting and runs clang-tidy. Installs what it needs on a fresh
# Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
          clang-format clang-tidy strace groff-base mandoc)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    # Others may use apt on the same machine: wait for its lock.
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"
fi

jobs=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== normal build"
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DPRALK_TESTS=ON \
    -DPRALK_BENCH=ON
cmake --build build/normal -j "$jobs"
ctest --test-dir build/normal --output-on-failure -j "$jobs"

echo "== install"
prefix=$scratch/prefix
cmake --install build/normal --prefix "$prefix"
status=0
"$prefix/bin/pralk" 2>/dev/null || status=$?
[[ $status -eq 1 ]] || { echo "installed pralk did not answer a bare call with its usage" >&2; exit 1; }
[[ $("$prefix/bin/d88info" --version) == "d88info "* ]] || { echo "installed d88info has no version" >&2; exit 1; }
for page in pralk.1 d88info.1; do
    cmp "man/$page" "$prefix/share/man/man1/$page" || { echo "$page is not installed" >&2; exit 1; }
done

echo "== manual pages"
for page in man/*.1; do
    lint=$({ mandoc -T lint -W warning "$page" || true; groff -man -t -ww -z -Tutf8 "$page"; } 2>&1)
    [[ -z $lint ]] || { printf '%s\n' "$lint" >&2; exit 1; }
done

echo "== README's first command without GoogleTest or Google Benchmark"
# Run on a copy of the sources, through a cmake that configures as if neither
# were installed. It must cut what the tested build cuts.
bare=$scratch/bare
mkdir -p "$bare/src" "$bare/bin" "$bare/want"
tar -c --exclude=./build --exclude=./out --exclude=./sample.d88 --exclude=./.git . | tar -x -C "$bare/src"
real_cmake=$(command -v cmake)
unfindable='-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON --no-warn-unused-cli'
printf '%s\n' '#!/bin/sh' \
    'case " $* " in' \
    "*' -S '*) exec '$real_cmake' \"\$@\" $unfindable ;;" \
    "*) exec '$real_cmake' \"\$@\" ;;" \
    'esac' >"$bare/bin/cmake"
chmod +x "$bare/bin/cmake"
first=$(awk '/^## Set up/ { section = 1 } section && /^    cmake / { sub(/^    /, ""); print; exit }' README.md)
[[ -n $first ]] || { echo "README's first command not found" >&2; exit 1; }
(cd "$bare/src" && PATH="$bare/bin:$PATH" bash -euc "$first" >/dev/null)
[[ ! -e $bare/src/build/normal/tests/d88_tests ]] || { echo "tests were built without GoogleTest" >&2; exit 1; }
build/normal/tests/make_sample_image "$bare/want.d88"
cmp "$bare/want.d88" "$bare/src/sample.d88"
build/normal/pralk/pralk -C "$bare/want" "$bare/want.d88" >/dev/null
diff -r "$bare/want" "$bare/src/out"
[[ $(ls "$bare/want" | wc -l) -eq 14 ]] || { echo "the sample image did not give all 14 files" >&2; exit 1; }
# Asked for by name, the tests must not be left out without a word.
if "$real_cmake" -S . -B "$bare/on" -G Ninja -DPRALK_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$bare/on.log" 2>&1 || ! grep -q 'PRALK_TESTS=ON needs GoogleTest' "$bare/on.log"; then
    echo "PRALK_TESTS=ON without GoogleTest did not stop with a clear message" >&2
    exit 1
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPRALK_TESTS=ON -DPRALK_SANITIZE=ON
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

echo "== clang-format"
mapfile -t sources < <(git ls-files -co --exclude-standard '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== include layers"
bash tests/layers.sh

echo "== licence lines"
# Every source file says its licence; a new one without the line fails here.
mapfile -t unlicensed < <(git ls-files -co --exclude-standard '*.cpp' '*.h' '*.js' '*.sh' '*.bash' '*.1' \
    'CMakeLists.txt' '*/CMakeLists.txt' | xargs grep -L 'SPDX-License-Identifier: MIT')
((${#unlicensed[@]} == 0)) || { printf 'no SPDX-License-Identifier line: %s\n' "${unlicensed[@]}" >&2; exit 1; }

echo "== clang-tidy"
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' | grep -v '^fuzz/' | grep -v '^web/')
if ! printf '%s\n' "${units[@]}" | xargs -P "$jobs" -n 1 clang-tidy -p build/normal --quiet >build/tidy.log 2>&1; then
    grep -v 'warnings generated' build/tidy.log
    exit 1
fi
# The page's C interface builds with emscripten, outside this build; it is plain
# C++ and is checked as such.
mapfile -t web_units < <(printf '%s\n' "${sources[@]}" | grep '^web/.*\.cpp$')
if ((${#web_units[@]})) && ! clang-tidy --quiet "${web_units[@]}" -- -std=c++17 -I. >build/tidy-web.log 2>&1; then
    grep -v 'warnings generated' build/tidy-web.log
    exit 1
fi

echo "== all tests passed"
