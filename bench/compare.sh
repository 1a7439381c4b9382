#!/bin/bash
# Compares render_bench builds on a machine that may be shared: the builds
# run in turn, round after round, and each benchmark's best CPU time over
# all rounds is printed per build. One run against another says little
# here; the minimum of alternating runs moves by a few per cent at most.
#
#   bench/compare.sh [-f FILTER] [-n ROUNDS] DIR...
#
# Each DIR holds a render_bench and the module beside it (the benchmark
# loads the module from its own folder), e.g. a copy of build/release/bin
# taken before a change:
#   mkdir -p /tmp/before && cp build/release/bin/{render_bench,libVAVoriv.so} /tmp/before/
#   ... change, rebuild ...
#   bench/compare.sh -f 'Module/Solid200' /tmp/before build/release/bin
set -euo pipefail

filter='Module/(Solid200/InOriginal|Solid20r120/InOriginal|Empty/InOriginal)|FrameCopy'
rounds=6
while getopts "f:n:" opt; do
    case "$opt" in
        f) filter="$OPTARG" ;;
        n) rounds="$OPTARG" ;;
        *) echo "usage: $0 [-f FILTER] [-n ROUNDS] DIR..." >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then
    echo "usage: $0 [-f FILTER] [-n ROUNDS] DIR..." >&2
    exit 2
fi
for dir in "$@"; do
    if [ ! -x "$dir/render_bench" ]; then
        echo "$0: no render_bench in $dir" >&2
        exit 2
    fi
done

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
dirs=("$@")
for ((round = 0; round < rounds; ++round)); do
    # Odd rounds run the builds in reverse, so that no build always runs
    # in the same place of a round on a machine with periodic load.
    for ((k = 0; k < ${#dirs[@]}; ++k)); do
        index=$k
        if ((round % 2 == 1)); then index=$((${#dirs[@]} - 1 - k)); fi
        # Name and CPU time of every repetition (aggregates left out).
        "${dirs[$index]}/render_bench" --benchmark_filter="$filter" --benchmark_repetitions=2 2>/dev/null |
            sed 's/\x1b\[[0-9;]*m//g' |
            awk '$1 ~ /^[A-Za-z]+(\/|$)/ && $1 !~ /_(mean|median|stddev|cv)$/ && $3 == "ms" { print $1, $4 }' \
                >>"$results/$index"
    done
done

index=0
for dir in "$@"; do
    echo "== $dir (best CPU ms of $rounds rounds)"
    sort -k1,1 -k2,2g "$results/$index" | awk '$1 != last { printf "  %-36s %9.3f\n", $1, $2; last = $1 }'
    index=$((index + 1))
done
