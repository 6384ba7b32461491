#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the browser page into build/web/: pralk's reader and cut compiled to
# WebAssembly with emscripten (embedded in pralk.js), the page, and the zip
# library. Installs emscripten and the npm packages when they are missing.
#
#   bash web/build.sh
set -euo pipefail
cd "$(dirname "$0")/.."

root_cmd=()
[[ $(id -u) -eq 0 ]] || root_cmd=(sudo)
if ! command -v em++ >/dev/null; then
    "${root_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${root_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q emscripten
fi
if [[ ! -f web/node_modules/fflate/umd/index.js ]]; then
    (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi

# Debian's emscripten finds its JavaScript optimizer's modules here.
export NODE_PATH=/usr/share/nodejs
mkdir -p build
emcmake cmake -S web -B build/web-wasm -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel >build/web-wasm.log 2>&1 ||
    { cat build/web-wasm.log; exit 1; }
cmake --build build/web-wasm -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))"

out=build/web
rm -rf "$out"
mkdir -p "$out"
cp web/page/index.html web/page/page.js web/page/style.css "$out/"
cp build/web-wasm/pralk.js "$out/pralk.js"
cp web/node_modules/fflate/umd/index.js "$out/fflate.js"
echo "built the page in $out ($(cat "$out"/*.js | wc -c) bytes of JavaScript and WebAssembly)"
