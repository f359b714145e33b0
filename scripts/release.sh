#!/usr/bin/env bash
# Builds the release archives dist/brennick-<version>-x86.tar.gz and
# dist/brennick-<version>-arm.tar.gz, each unpacking to brennick/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh release >&2
version=$(sed -nE 's/^project\(brennick VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
jobs=$(nproc)
mkdir -p dist
for arch in x86 arm; do
  if [ "${BRENNICK_RELEASE_REBUILD:-1}" = 1 ] || [ ! -x build/$arch/brennick ]; then
    cmake --preset $arch >/dev/null
    cmake --build --preset $arch -j "$jobs" --target brennick >/dev/null
  fi
  stage=$(mktemp -d)
  cmake --install build/$arch --prefix "$stage/brennick" >/dev/null
  cp README.md LICENSE "$stage/brennick/"
  # The pictures the README shows.
  mkdir -p "$stage/brennick/docs"
  cp docs/*.png "$stage/brennick/docs/"
  # The league's send and fetch scripts and their chapter.
  cp -a data/league "$stage/brennick/league" && cp docs/league.md "$stage/brennick/docs/"
  find "$stage/brennick" -name .keep -delete
  tar -C "$stage" --owner=0 --group=0 --sort=name -czf dist/brennick-$version-$arch.tar.gz brennick
  rm -rf "$stage"
  echo dist/brennick-$version-$arch.tar.gz
done
