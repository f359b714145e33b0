#!/usr/bin/env bash
# Installs the Debian packages a task needs: "play" (native build),
# "test" (every build, the emulators and the test tools), "release" (the
# four static builds of scripts/release.sh) or "docs" (the guide's
# pictures, scripts/screenshots.sh). As root it runs
# apt-get; otherwise through sudo, or it prints the line to run.
set -euo pipefail
task=${1:-test}
# The native configure also sets up the whole-program tests, which need
# libvterm, so even a plain build wants it; the benchmark's peer wants
# ncurses (the build goes on without it). The tests open the bulletins'
# web page in headless Chromium; a socket door is bridged with socat; the
# league's shell scripts are linted with shellcheck, and the
# FTN league runs real binkd nodes.
pkgs=(cmake g++ make googletest pkg-config libvterm-dev libncurses-dev)
if [ "$task" = test ]; then
  pkgs+=(g++-i686-linux-gnu g++-arm-linux-gnueabi g++-aarch64-linux-gnu qemu-user-static
         clang libclang-rt-14-dev file binutils coreutils
         openssh-server openssh-client shellcheck binkd chromium strace socat)
fi
if [ "$task" = release ]; then
  pkgs+=(g++-i686-linux-gnu g++-arm-linux-gnueabi g++-aarch64-linux-gnu)
fi
if [ "$task" = docs ]; then
  pkgs+=(ansilove)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $line
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive $line
else
  echo "Please run as root: apt-get update && $line" >&2
  exit 1
fi
