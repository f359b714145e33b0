# The release builds, sourced by ./test and the release scripts from the
# top of the repository: each one's preset (also the last word of its
# archive's name) and what `file` says of its executable.
release_builds=(x86 arm x86-64 aarch64)
declare -A machine_of=(
  [x86]="ELF 32-bit LSB executable, Intel 80386"
  [arm]="ELF 32-bit LSB executable, ARM, EABI5"
  [x86-64]="ELF 64-bit LSB executable, x86-64"
  [aarch64]="ELF 64-bit LSB executable, ARM aarch64")

# The emulator that runs a build's programs on this machine, as its
# toolchain file names it for ctest; empty when they run by themselves.
emulator_of() {
  sed -nE 's/^set\(CMAKE_CROSSCOMPILING_EMULATOR ([^)]*)\)/\1/p' "cmake/$1.cmake"
}
