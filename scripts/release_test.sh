#!/usr/bin/env bash
# Unpacks each release archive into an empty directory and runs "TOP10"
# from another working directory (ARM under qemu). Prints one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
passed=0 failed=0
archives=$(BRENNICK_RELEASE_REBUILD=0 scripts/release.sh) || { echo "release: 0 passed, 1 failed"; exit 1; }
for a in $archives; do
  dir=$(mktemp -d)
  tar -C "$dir" -xzf "$a"
  run=("$dir/brennick/brennick")
  case "$a" in *-arm.tar.gz) run=(qemu-arm-static "${run[@]}") ;; esac
  ok=1
  for f in brennick brennick.ini README.md LICENSE files/hobbes.tdf images/1.ans docs/menu.png \
      league/brennick-send league/brennick-fetch league/league.conf docs/league.md; do
    [ -e "$dir/brennick/$f" ] || { echo "$a: $f missing"; ok=0; }
  done
  out=$(cd / && echo x | timeout 20 "${run[@]}" TOP10 2>&1); rc=$?
  [ $rc -eq 0 ] || { echo "$a: TOP10 exit code $rc"; ok=0; }
  grep -q "Top Scorers" <<<"$out" || { echo "$a: no top scorers screen"; ok=0; }
  grep -q "Empty" <<<"$out" || { echo "$a: no placeholder table"; ok=0; }
  [ -s "$dir/brennick/brennick.dat" ] || { echo "$a: no score file beside the program"; ok=0; }
  if [ $ok = 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  rm -rf "$dir"
done
echo "release: $passed passed, $failed failed"
[ $failed -eq 0 ]
