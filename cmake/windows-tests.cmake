# The test suites in the MinGW-w64 cross build: GoogleTest compiled from Debian's own sources
# (googletest) with the same toolchain, and every test program run through Wine in a prefix
# of this build's own.
find_path(MOLE_GOOGLETEST_SOURCE CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${MOLE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

set(MOLE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/win32/wine-run ${MOLE_WINE_PREFIX})
# Test programs carry their runtimes inside, as mole.exe does: Wine finds no MinGW DLL.
add_link_options(-static -static-libgcc -static-libstdc++)

# The tests' header-only image writer, without putting the host's whole include directory
# on the cross compiler's path.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-include)
file(CREATE_LINK /usr/include/stb ${CMAKE_BINARY_DIR}/host-include/stb SYMBOLIC)
include_directories(SYSTEM ${CMAKE_BINARY_DIR}/host-include)

# Tests are listed when ctest runs rather than at build time, and Wine's first start in a
# new prefix takes far longer than GoogleTest's default five seconds.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
macro(gtest_discover_tests)
  _gtest_discover_tests(${ARGV} DISCOVERY_TIMEOUT 300)
endmacro()

# GCC 12 at -O3 warns about "text" + std::string as an overlapping memcpy (GCC bug 105651).
add_compile_options($<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
