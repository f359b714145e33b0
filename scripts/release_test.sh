#!/usr/bin/env bash
# Unpacks each release archive into an empty directory, checks that its
# program is one static executable for the archive's machine, and runs
# "TOP10" from another working directory (both ARM builds under qemu).
# Prints one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/builds.sh
passed=0 failed=0
archives=$(BRENNICK_RELEASE_REBUILD=0 scripts/release.sh) || { echo "release: 0 passed, 1 failed"; exit 1; }
[ "$(wc -w <<<"$archives")" -eq ${#release_builds[@]} ] || { echo "release: not one archive a build"; failed=1; }
for a in $archives; do
  dir=$(mktemp -d)
  tar -C "$dir" -xzf "$a"
  # brennick-<version>-<machine>.tar.gz
  name=$(basename "$a" .tar.gz)
  arch=${name#brennick-*-}
  run=("$dir/brennick/brennick")
  emulator=$(emulator_of "$arch" 2>/dev/null)
  [ -z "$emulator" ] || run=("$emulator" "${run[@]}")
  ok=1
  kind=$(file -b "$dir/brennick/brennick")
  want=${machine_of[$arch]:-}
  if [ -z "$want" ]; then
    echo "$a: no build of that name"; ok=0
  elif [[ "$kind" != "$want"*"statically linked"* ]]; then
    echo "$a: the program is not a static executable of its machine ($want): $kind"; ok=0
  fi
  for f in brennick brennick.ini README.md LICENSE files/hobbes.tdf images/1.ans docs/menu.png \
      league/brennick-send league/brennick-fetch league/brennick-hub league/brennick-league.sh \
      league/brennick-check.sh league/league.conf league/hub.conf docs/league.md \
      league/brennick-ftn-send league/brennick-ftn-fetch league/brennick-ftn-hub \
      league/brennick-ftn.sh league/brennick-ftn-check.sh league/ftn.conf league/ftn-hub.conf; do
    [ -e "$dir/brennick/$f" ] || { echo "$a: $f missing"; ok=0; }
  done
  # The README is the sysop's guide, not the developers' README, and what
  # it links to beside it is in the archive.
  readme="$dir/brennick/README.md"
  grep -q "sysop's guide" "$readme" || { echo "$a: README.md is not the sysop's guide"; ok=0; }
  if grep -qE '\./test|scripts/|data/src' "$readme"; then echo "$a: README.md speaks to developers"; ok=0; fi
  for link in $(grep -oE '\]\([^)]+\)' "$readme" | sed -E 's/^\]\((.*)\)$/\1/' | grep -v '://'); do
    case "$link" in
      docs/*) [ -e "docs/${link#docs/}" ] || continue ;;  # a chapter another change adds
    esac
    [ -e "$dir/brennick/$link" ] || { echo "$a: README.md links to $link, not in the archive"; ok=0; }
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
