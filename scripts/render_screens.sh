#!/usr/bin/env bash
# Draws the door's screens (every art file, the lettering of every font in
# its place, the top scorers) through the door's own console layer, font
# module and art renderer, and turns each into a PNG picture with
# Debian's ansilove, to look at.
#   scripts/render_screens.sh [OUTDIR]     (default build/screens)
# BRENNICK_BUILD names the native build directory (default build/native);
# ANSILOVE_FLAGS adds flags, e.g. -r for pictures twice the size.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screens}
build=${BRENNICK_BUILD:-build/native}
if ! command -v ansilove >/dev/null; then
  echo "ansilove is needed: apt-get install ansilove" >&2
  exit 1
fi
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j8 --target brennick_shots >/dev/null
mkdir -p "$out"
rm -f "$out"/*.ans "$out"/*.png
"$build/data/brennick_shots" data "$out"
for f in "$out"/*.ans; do
  ansilove -q -i ${ANSILOVE_FLAGS:-} -c 80 -f 80x25 -t ans -o "${f%.ans}.png" "$f"
done
echo "pictures in $out"
