# The test-only packages (GoogleTest, libvterm, tmux, clang's fuzzer runtime, Google Benchmark)
# are looked for, never required: the reader builds with a C++20 compiler and CMake alone. A
# target whose package is missing is left out with one line saying which and how to get it.
# tests/run_all.sh installs them all and configures with QUILLWIRE_ALL_TESTS=ON, where anything
# left out stops the configure instead: every test must run there.

option(QUILLWIRE_ALL_TESTS "Stop the configure when a test package is missing" OFF)

# Each test package's name, and the Debian packages that hold it (as tests/packages lists them).
set(QW_NAME_gtest "GoogleTest")
set(QW_INSTALL_gtest "googletest libgtest-dev")
set(QW_NAME_vterm "libvterm")
set(QW_INSTALL_vterm "pkg-config libvterm-dev")
set(QW_NAME_tmux "tmux")
set(QW_INSTALL_tmux "tmux")
set(QW_NAME_fuzzer "clang's fuzzer runtime")
set(QW_INSTALL_fuzzer "clang libclang-rt-14-dev")
set(QW_NAME_clangformat "clang-format")
set(QW_INSTALL_clangformat "clang-format")
set(QW_NAME_clangtidy "clang-tidy")
set(QW_INSTALL_clangtidy "clang-tidy")
set(QW_NAME_benchmark "Google Benchmark")
set(QW_INSTALL_benchmark "libbenchmark-dev")
set(QW_NAME_imagemagick "ImageMagick")
set(QW_INSTALL_imagemagick "imagemagick")
set(QW_NAME_staticlibc "a static C library (libc.a)")
set(QW_INSTALL_staticlibc "libc6-dev")
set(QW_NAME_linuxconsole "QEMU, a kernel in /boot or a static busybox")
set(QW_INSTALL_linuxconsole "qemu-system-x86 linux-image-amd64 busybox-static")

# qw_left_out(WHAT PACKAGE): WHAT is not built because PACKAGE (gtest, vterm, tmux, fuzzer,
# clangformat, clangtidy, benchmark, imagemagick, staticlibc, linuxconsole) is missing.
function(qw_left_out what package)
  set(line "${what} left out: ${QW_NAME_${package}} not found "
           "(apt-get install -y ${QW_INSTALL_${package}})")
  string(JOIN "" line ${line})
  if(QUILLWIRE_ALL_TESTS)
    message(FATAL_ERROR "${line}")
  else()
    message(STATUS "${line}")
  endif()
endfunction()

# libvterm, through pkg-config: QW_HAVE_VTERM and the target PkgConfig::VTERM.
function(qw_find_vterm)
  if(TARGET PkgConfig::VTERM)
    set(QW_HAVE_VTERM TRUE PARENT_SCOPE)
    return()
  endif()
  find_package(PkgConfig QUIET)
  set(found FALSE)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(VTERM QUIET IMPORTED_TARGET GLOBAL vterm)
    if(VTERM_FOUND)
      set(found TRUE)
    endif()
  endif()
  set(QW_HAVE_VTERM ${found} PARENT_SCOPE)
endfunction()
