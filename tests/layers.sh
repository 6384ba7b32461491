#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a folder includes one above it. The order, lowest first: the format
# library, the engine's folders, then the front ends, which include what they
# like below them but never each other. Tests, fuzz targets, benchmarks and the
# example stand above all and are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(d88 d88/flux engine/support engine/plan engine/inputs engine/cut engine/check engine/writers engine/render)
front_ends=(pralk d88info web)

rank_of() {
    local i
    for i in "${!layers[@]}"; do
        [[ $1 == "${layers[$i]}" ]] && { echo "$i"; return; }
    done
    for i in "${front_ends[@]}"; do
        [[ $1 == "$i" ]] && { echo "${#layers[@]}"; return; }
    done
    echo ""
}

status=0
while IFS= read -r file; do
    folder=$(dirname "$file")
    own=$(rank_of "$folder")
    [[ -n $own ]] || { echo "$file: its folder $folder has no place in the layers (tests/layers.sh)" >&2; status=1; continue; }
    while IFS= read -r included; do
        target=$(dirname "$included")
        [[ $target == "$folder" ]] && continue
        rank=$(rank_of "$target")
        if [[ -z $rank || $rank -gt $own || ($rank -eq $own && $rank -eq ${#layers[@]}) ]]; then
            echo "$file includes $included, from a folder above its own or beside it" >&2
            status=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -co --exclude-standard 'd88/*.h' 'd88/*.cpp' 'engine/*.h' 'engine/*.cpp' \
    'pralk/*.h' 'pralk/*.cpp' 'd88info/*.h' 'd88info/*.cpp' 'web/*.h' 'web/*.cpp')
exit $status
