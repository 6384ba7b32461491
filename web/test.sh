#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the page and pralk, then runs the page's tests in headless Chromium
# (Debian's, driven by playwright-core, which downloads no browser of its own).
# Leaves screenshots of the page with a map in build/web/screenshot.png and,
# 480 pixels wide, build/web/screenshot-narrow.png.
# Installs Chromium and the npm packages when they are missing.
#
#   bash web/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

root_cmd=()
[[ $(id -u) -eq 0 ]] || root_cmd=(sudo)
missing=()
[[ -x /usr/bin/chromium ]] || missing+=(chromium)
command -v em++ >/dev/null || missing+=(emscripten)
if ((${#missing[@]})); then
    "${root_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${root_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"
fi
if [[ ! -d web/node_modules/playwright-core || ! -d web/node_modules/fflate ]]; then
    (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi

bash web/build.sh

# The tests compare the page with the real pralk (and d88info), reading the same images.
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
cmake -S . -B build/web-tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRALK_TESTS=OFF >/dev/null
cmake --build build/web-tools -j "$jobs" --target pralk d88info make_sample_image make_test_image \
    make_foreign_image

echo "== the page in Chromium"
node --test web/test/*.test.js
