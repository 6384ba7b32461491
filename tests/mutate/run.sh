#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Mutation pass: applies each hand-written fault of tests/mutate/mutations.txt, one
# at a time, to a scratch copy of the tree under build/mutate, rebuilds it
# incrementally, runs the whole test suite and records whether a test failed.
# The live tree is never touched. Not part of CI.
#
#   bash tests/mutate/run.sh [ID ...]     all mutations, or only those named
#
# JOBS (default 6) sets the build and test parallelism. Results: one line per
# mutation on standard output and in build/mutate/results.txt:
#   caught          a test failed
#   SURVIVED        every test passed
#   not-applicable  the snippet is no longer in the file (the code has changed)
#   gone            likewise, and a "# gone:" comment names the entry that faults
#                   the code that replaced it
#   ambiguous       the snippet occurs more than once
#   no-build        the mutated tree does not compile
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
data=${MUTATIONS:-$root/tests/mutate/mutations.txt}
work=$root/build/mutate
src=$work/src
bld=$work/build
jobs=${JOBS:-6}
wanted=("$@")

mkdir -p "$work"
# Tracked and new files as they stand in the working tree, stamped with the time of
# the copy: an object left by an earlier mutation must never look newer than its
# source.
rm -rf "$src.new"
mkdir -p "$src.new"
git ls-files -co --exclude-standard -z | while IFS= read -r -d '' f; do
    [[ -e $f ]] && printf '%s\0' "$f"
done | tar --null -T - -cf - | tar -xmf - -C "$src.new"
rm -rf "$src"
mv "$src.new" "$src"

cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRALK_TESTS=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }

run_suite() {
    cmake --build "$bld" -j "$jobs" >"$work/build.log" 2>&1 || return 2
    ctest --test-dir "$bld" -j "$jobs" --timeout 120 >"$work/test.log" 2>&1 || return 1
    return 0
}

echo "== baseline"
if ! run_suite; then
    echo "the unmutated tree does not build or pass its tests; see $work/build.log and $work/test.log" >&2
    exit 1
fi

# The file being mutated and its original bytes, put back on any exit.
current=
restore() {
    if [[ -n $current ]]; then
        cp "$work/original" "$src/$current"
        current=
    fi
}
trap restore EXIT

# Reads a whole file into the variable named $2, trailing newlines included.
slurp() {
    local _content
    _content=$(cat "$1"; printf x)
    printf -v "$2" '%s' "${_content%x}"
}

tried=0 caught=0 survived=0 skipped=0 broken=0
: >"$work/results.txt"

record() {
    local line
    line=$(printf '%-5s %-14s %s' "$id" "$1" "$what")
    [[ -n ${2:-} ]] && line+=" [$2]"
    echo "$line" | tee -a "$work/results.txt"
}

try_mutation() {
    [[ -z $id ]] && return 0
    if ((${#wanted[@]})); then
        local w found=0
        for w in "${wanted[@]}"; do [[ $w == "$id" ]] && found=1; done
        ((found)) || return 0
    fi
    tried=$((tried + 1))
    local text rest
    local missing=not-applicable
    ((gone)) && missing=gone
    if [[ ! -f $src/$file ]]; then
        skipped=$((skipped + 1)); record $missing "no file $file"; return 0
    fi
    slurp "$src/$file" text
    rest=${text#*"$orig"}
    if [[ $rest == "$text" ]]; then
        skipped=$((skipped + 1)); record $missing; return 0
    fi
    if [[ $rest == *"$orig"* ]]; then
        skipped=$((skipped + 1)); record ambiguous; return 0
    fi
    cp "$src/$file" "$work/original"
    current=$file
    printf '%s' "${text%%"$orig"*}$repl$rest" >"$src/$file"
    local status=0
    run_suite || status=$?
    restore
    case $status in
        0) survived=$((survived + 1)); record SURVIVED ;;
        1) caught=$((caught + 1))
           record caught "$(grep -oE '[0-9]+ - [A-Za-z0-9_.]+' "$work/test.log" | sed 's/^[0-9]* - //' | head -3 |
                            paste -sd ' ')" ;;
        *) broken=$((broken + 1)); record no-build ;;
    esac
}

# Entries: "id:", "file:", "what:", then "-" lines (the exact original text, joined
# by newlines) and "+" lines (its replacement; none deletes it).
id= file= what= orig= repl= have_orig=0 have_repl=0 gone=0
while IFS= read -r line || [[ -n $line ]]; do
    case $line in
        'id: '*)
            try_mutation
            id=${line#id: } file= what= orig= repl= have_orig=0 have_repl=0 gone=0 ;;
        'file: '*) file=${line#file: } ;;
        'what: '*) what=${line#what: } ;;
        '-' | '- '*)
            part=${line#-}; part=${part# }
            if ((have_orig)); then orig+=$'\n'$part; else orig=$part; have_orig=1; fi ;;
        '+' | '+ '*)
            part=${line#+}; part=${part# }
            if ((have_repl)); then repl+=$'\n'$part; else repl=$part; have_repl=1; fi ;;
        '# gone:'*) gone=1 ;;
        '' | '#'*) ;;
        *) echo "mutations.txt: cannot read: $line" >&2; exit 1 ;;
    esac
done <"$data"
try_mutation

echo "== tried $tried: caught $caught, survived $survived, not applicable or gone $skipped, did not build $broken" |
    tee -a "$work/results.txt"
