# Cross-builds for 64-bit ARM Linux with Debian's cross compiler against the arm64 multiarch
# packages (dpkg --add-architecture arm64). Tests and other built programs run through the user
# mode emulator; "-L /" makes it use the multiarch loader and libc those packages install.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static;-L;/)

# The arm64 packages live in the host's own tree, in the multiarch folders.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
