# 64-bit x86 Linux, one static executable, made by the host's own g++ under
# its full name (so that no other machine's compiler is taken for it); an
# x86-64 build machine runs it, so no emulator is needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER x86_64-linux-gnu-g++)
