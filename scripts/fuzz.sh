#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (the fuzz preset) and
# runs each for about a minute: the drawing reader's fuzzer, the editing
# commands' and the frame render's (the same inputs, edited, or rendered
# with both kernels), from a seed corpus the writer makes, and the dab
# kernels' (fast against reference).
# Fails on any finding; a crashing input is left in build/fuzz/findings/
# to become a regression test (drawings: a fixture in
# tests/model/malformed/).
set -euo pipefail
VV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$VV_ROOT"
SECONDS_TO_RUN="${VV_FUZZ_SECONDS:-60}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

out=build/fuzz
rm -rf "$out/seeds" "$out/findings"
mkdir -p "$out/seeds" "$out/corpus" "$out/findings"
"$out/bin/make_fuzz_seeds" "$out/seeds"

run() {
    local target="$1"
    shift
    mkdir -p "$out/corpus/$target"
    "$out/bin/$target" -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$out/findings/$target-" "$out/corpus/$target" "$@"
}
# The malformed fixtures are good starting points too; a fuzzer only
# reads the seed folders and writes new inputs into its own corpus.
run drawing_fuzzer "$out/seeds" tests/model/malformed
run edit_fuzzer "$out/seeds" tests/model/malformed
run render_fuzzer "$out/seeds" tests/model/malformed
run dab_fuzzer
echo "fuzz: no findings in ${SECONDS_TO_RUN}s per target"
