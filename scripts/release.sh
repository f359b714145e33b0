#!/usr/bin/env bash
# Builds the release archives dist/brennick-<version>-<machine>.tar.gz,
# one for each machine of scripts/builds.sh (x86, arm, x86-64, aarch64),
# each unpacking to brennick/, and prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/builds.sh
scripts/deps.sh release >&2
version=$(sed -nE 's/^project\(brennick VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
jobs=$(nproc)
mkdir -p dist
for arch in "${release_builds[@]}"; do
  if [ "${BRENNICK_RELEASE_REBUILD:-1}" = 1 ] || [ ! -x build/$arch/brennick ]; then
    cmake --preset $arch >/dev/null
    cmake --build --preset $arch -j "$jobs" --target brennick >/dev/null
  fi
  stage=$(mktemp -d)
  cmake --install build/$arch --prefix "$stage/brennick" >/dev/null
  # The sysop's guide is the archive's README (the repository's README is
  # the developers'); its links to pictures and chapters beside it in docs/
  # lead into the archive's docs/.
  sed -E 's#\]\(([A-Za-z0-9_.-]+\.(png|md))\)#](docs/\1)#g' docs/guide.md >"$stage/brennick/README.md"
  cp LICENSE "$stage/brennick/"
  mkdir -p "$stage/brennick/docs"
  cp docs/*.png "$stage/brennick/docs/"
  find docs -maxdepth 1 -name '*.md' ! -name guide.md -exec cp {} "$stage/brennick/docs/" \;
  # The league's scripts and their sample settings.
  cp -a data/league "$stage/brennick/league"
  find "$stage/brennick" -name .keep -delete
  tar -C "$stage" --owner=0 --group=0 --sort=name -czf dist/brennick-$version-$arch.tar.gz brennick
  rm -rf "$stage"
  echo dist/brennick-$version-$arch.tar.gz
done
