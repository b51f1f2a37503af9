# The settings of the web build, preloaded by web/build.sh (cmake -C web/web.cmake).
set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "")
set(QUILLWIRE_TESTS OFF CACHE BOOL "")
# The program throws nothing and asks no types at run time.
set(CMAKE_CXX_FLAGS "-fno-exceptions -fno-rtti" CACHE STRING "")
