#!/usr/bin/env bash
# Renders the bundled example through the effect, as the host would:
# "VA Voriv" written by hand, replayed stroke by stroke ("Animate Strokes")
# as a PNG sequence with a contact sheet, and one sheet that shows all six
# playback modes at a few times. Installs what is missing and builds the
# release configuration first. Everything goes into out/voriv/.
set -euo pipefail
VV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$VV_ROOT"

scripts/install-deps.sh

echo "== building (release)"
cmake --preset release >/dev/null
cmake --build --preset release

vvhost=build/release/bin/vvhost
project=examples/voriv/voriv.json
out=out/voriv
if [ ! -f "$project" ]; then
  echo "== making the example"
  python3 examples/make_example.py --vvhost "$vvhost"
fi
rm -rf "$out"
mkdir -p "$out/modes"

echo "== Animate Strokes, every frame"
"$vvhost" render "$project" --frames all --set "Playback Mode...=Animate Strokes" \
  --out "$out/animate/voriv_####.png" \
  --contact-sheet "$out/animate-strokes.png" --title "VA Voriv - Animate Strokes" --columns 12 --tile-width 120

echo "== the six playback modes"
# Mostly frames where strokes begin, so that "Current Frame" and "Onion
# Skin", which show only what starts near the current time, have something
# to show; at 112, between strokes, "Hold Strokes" still shows the last one.
# The last two fall in the ball drawn a frame at a time, where "Onion Skin"
# shows the neighbouring frames' balls in its colours.
times=30,112,126,172,183
modes=("All Strokes" "Past Strokes" "Hold Strokes" "Animate Strokes" "Current Frame" "Onion Skin")
sheets=()
for i in "${!modes[@]}"; do
  mode="${modes[$i]}"
  sheet="$out/modes/$((i + 1)).png"
  "$vvhost" render "$project" --frames "$times" --set "Playback Mode...=$mode" \
    --contact-sheet "$sheet" --title "$((i + 1)) $mode" --columns 5 --tile-width 240
  sheets+=("$sheet")
done
"$vvhost" stack "$out/playback-modes.png" "${sheets[@]}"

echo
echo "Done. In $VV_ROOT/$out:"
echo "  animate/voriv_0000.png ...   the PNG sequence ($(ls "$out/animate" | wc -l) frames, Animate Strokes)"
echo "  animate-strokes.png          its contact sheet"
echo "  playback-modes.png           the six playback modes at frames $times"
