#!/usr/bin/env bash
# Pictures of the door's screens for the guide, docs/*.png: the real
# program is played under a pseudo-terminal, each screen is read back from
# the terminal (libvterm) as ANSI art and drawn by ansilove.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh docs
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target brennick brennick_screenshots >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
BRENNICK_BIN=$PWD/build/native/brennick build/native/tests/brennick_screenshots "$out" >/dev/null
mkdir -p docs
for f in "$out"/*.ans; do
  png=docs/$(basename "$f" .ans).png
  ansilove -q -i -c 80 -f 80x25 -t ans -o "$png" "$f"
  echo "$png"
done
