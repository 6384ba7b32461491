#!/bin/bash
# SPDX-License-Identifier: MIT
# The rescue benchmark: for each damage rate, sets of three damaged dumps of one
# good disk (each set from its own fixed seed), cut with --merge --salvage and,
# for comparison, each dump alone with --salvage, keeping the best one. Reports
# the share of the plan's file bytes recovered exactly, and the share taken for
# good although wrong: bytes that no warning line names and that differ from the
# good disk's. That share must be zero, since the dumps carry no damage that a
# dump would not have recorded.
#
# Usage: bench/rescue.sh BUILD_DIR [SETS]      (BUILD_DIR as configured with -DPRALK_BENCH=ON)
set -eu
[[ $# -ge 1 ]] || { echo "usage: $0 BUILD_DIR [SETS]" >&2; exit 2; }
build=$(realpath "$1") sets=${2:-10}
pralk=$build/pralk/pralk maker=$build/bench/make_rescue_dumps
w=$(mktemp -d)
trap 'rm -rf "$w"' EXIT

printf '| damage rate | dumps | single best dump: exact | merge: exact | single: wrongly taken for good | merge: wrongly taken for good |\n'
printf '|---|---|---|---|---|---|\n'
for rate in 0.02 0.05 0.10 0.20 0.40; do
    for ((seed = 1; seed <= sets; ++seed)); do
        d=$w/$rate-$seed
        mkdir -p "$d/good" "$d/merge" "$d/d0" "$d/d1" "$d/d2"
        "$maker" "$d" "$seed" "$rate" 3
        (cd "$d/good" && "$pralk" ../good.d88 >/dev/null)
        (cd "$d/merge" && "$pralk" --merge --salvage ../dump0.d88 ../dump1.d88 ../dump2.d88 >/dev/null 2>err || true)
        for k in 0 1 2; do
            (cd "$d/d$k" && "$pralk" --salvage "../dump$k.d88" >/dev/null 2>err || true)
        done
    done
    python3 - "$w" "$rate" "$sets" <<'PY'
import os, re, sys
w, rate, sets = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = ["DRIVER", "PROG", "PCMDAT"] + ["MUS%02d" % i for i in range(11)]

def score(run):
    # Bytes named by a warning line ("bytes A-B (...)") are not taken for good.
    named = {}
    for line in open(os.path.join(run, "err")):
        m = re.match(r"pralk: (\w+): ", line)
        if m:
            for a, b in re.findall(r"bytes (\d+)-(\d+) \(", line):
                named.setdefault(m.group(1), []).append((int(a), int(b)))
    exact = wrong = total = 0
    for n in names:
        good = open(os.path.join(run, "..", "good", n), "rb").read()
        total += len(good)
        p = os.path.join(run, n)
        if not os.path.exists(p):
            continue
        got = open(p, "rb").read()
        flagged = bytearray(len(good))
        for a, b in named.get(n, []):
            flagged[a:b + 1] = b"\1" * (b + 1 - a)
        for i in range(len(good)):
            if got[i] == good[i]:
                exact += 1
            elif not flagged[i]:
                wrong += 1
    return exact, wrong, total

single = [0, 0, 0]
merged = [0, 0, 0]
for seed in range(1, sets + 1):
    d = os.path.join(w, "%s-%d" % (rate, seed))
    best = max((score(os.path.join(d, "d%d" % k)) for k in range(3)), key=lambda s: (s[0], -s[1]))
    m = score(os.path.join(d, "merge"))
    single = [a + b for a, b in zip(single, best)]
    merged = [a + b for a, b in zip(merged, m)]
pct = lambda a, t: "%.2f %%" % (100.0 * a / t)
print("| %s | 3 | %s | %s | %s | %s |" % (rate, pct(single[0], single[2]), pct(merged[0], merged[2]),
                                        pct(single[1], single[2]), pct(merged[1], merged[2])))
PY
done
