# How the tree is compiled and linked, kept apart from what it builds so that
# a first build fits a small machine:
#  - lld, when the compiler can use it, links the program, the test programs
#    and the fuzz targets faster than the default linker (a fuzz target with
#    the sanitizers: 0.5 s against 2.3 s);
#  - test code is compiled without optimisation (tavora_test_code): the
#    libraries under test keep the product's flags, so the tests still run the
#    code the product ships.
#  - with clang, each target precompiles the standard, Qt and test-framework
#    headers its units share (cmake/pch/): clang loads a precompiled header
#    lazily, so a unit pays only for what it uses, and a test unit compiles in
#    about half the time. GCC 12's precompiled header of the same set is
#    150-180 MB and costs as much to load as the parsing it replaces, so GCC
#    builds go without.
# Measured and left out: unity builds (units of one folder define helpers of
# the same name in anonymous namespaces, so batching them does not compile).

option(TAVORA_LLD "Link with lld when the compiler accepts it" ON)

# A program or module records only the shared libraries it calls into: a
# library that comes with an imported target's interface but is never called
# (OpenGL through Qt Gui, for one) is not loaded at start. The link lists of
# the folders name what each uses; this is the safety net under them.
add_link_options(LINKER:--as-needed)

if(TAVORA_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TAVORA_HAVE_LLD)
  if(TAVORA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Test programs: their own units (fixtures, assertions) are mostly parsing and
# code generation for code that runs once; at -O2 they took about half as long
# again to compile, while the work the tests run is in the libraries.
# GCC also warns of an ambiguous else after an assertion under a bare if
# ("if (x) EXPECT_EQ(a, b);"): the assertion macros end in an if-else of
# their own that is made to be safe there, and clang does not warn.
function(tavora_test_code target)
  if(NOT TAVORA_FUZZ)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
  endif()
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-else>)
endfunction()

option(TAVORA_PCH "Precompiled headers for each target (clang only)" ON)

# Libraries compiled with the same definitions and options (the same Qt
# modules, no definitions of their own) share one precompiled header: the
# first of a group to be defined builds it, the others reuse it. A member whose
# flags come to differ makes clang refuse the header, so the build says so.
foreach(_lib tavora_document tavora_editor tavora_convert tavora_dialogs tavora_publish)
  set(TAVORA_PCH_GROUP_${_lib} core_gui)
endforeach()
foreach(_lib tavora_platform_widgets tavora_controls tavora_document_widgets)
  set(TAVORA_PCH_GROUP_${_lib} widgets)
endforeach()
foreach(_lib tavora_convert_widgets tavora_dialogs_widgets tavora_publish_widgets)
  set(TAVORA_PCH_GROUP_${_lib} widgets_print_media)
endforeach()

# The project's own headers that most units of a group (or of a library with a
# header of its own) include are parsed once there too: each such group has a
# header in cmake/pch/ that adds them to the shared set, with only headers
# every member may include, so a group starts at the layer its headers belong
# to (foundation has a header of its own for that reason). Measured on the
# library units, these headers took a third to half of a unit's parsing. They
# are listed in headers, not here: CMake keeps the time stamp of the file it
# generates to include them, so a list changed here would not rebuild the
# precompiled header of an existing build folder.
set(TAVORA_PCH_HEADER_core_gui tavora_pch_document.h)
set(TAVORA_PCH_HEADER_tavora_editor_widgets tavora_pch_editor_views.h)
set(TAVORA_PCH_HEADER_widgets_print_media tavora_pch_windows.h)
set(TAVORA_PCH_HEADER_tavora_shell tavora_pch_shell.h)

# tavora_pch(<target> [TESTS] [GROUP <group>]): the shared headers of
# cmake/pch/, C++ units only. GROUP puts a program compiled with a library
# group's flags (the fuzz targets, the tests the fuzz tree builds) in that
# group, so it takes the group's header instead of building one of its own.
function(tavora_pch target)
  cmake_parse_arguments(P "TESTS" "GROUP" "" ${ARGN})
  if(NOT TAVORA_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  # Without the time stamp the compiler cache can reuse units built on it.
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
  set(_own ${TAVORA_PCH_HEADER_${target}})
  if(NOT P_GROUP)
    set(P_GROUP ${TAVORA_PCH_GROUP_${target}})
  endif()
  if(NOT P_TESTS AND P_GROUP)
    set(_group TAVORA_PCH_OWNER_${P_GROUP})
    set(_own ${TAVORA_PCH_HEADER_${P_GROUP}})
    get_property(_owner GLOBAL PROPERTY ${_group})
    if(_owner)
      target_precompile_headers(${target} REUSE_FROM ${_owner})
      return()
    endif()
    set_property(GLOBAL PROPERTY ${_group} ${target})
  endif()
  if(P_TESTS AND TARGET tavora_test_pch AND NOT target STREQUAL "tavora_test_pch")
    target_precompile_headers(${target} REUSE_FROM tavora_test_pch)
    return()
  endif()
  if(P_TESTS)
    set(_header ${PROJECT_SOURCE_DIR}/cmake/pch/tavora_test_pch.h)
  elseif(_own)
    set(_header ${PROJECT_SOURCE_DIR}/cmake/pch/${_own})
  else()
    set(_header ${PROJECT_SOURCE_DIR}/cmake/pch/tavora_pch.h)
  endif()
  target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${_header}>")
endfunction()

# The test programs share one precompiled header, built by a library of its
# own that sees every module a test program may include (the header's groups
# are taken by __has_include) and is compiled as test code is. It carries none
# of the programs' own definitions (their data folder, Qt Test's source and
# build folders): clang accepts a header whose unit defines more on the command
# line, and refuses one that defines the same macro differently. One header
# instead of one per test program saves about 8 s of compiling per program;
# with the project's most included headers in it (cmake/pch/tavora_test_pch.h)
# a test unit compiles in about three quarters of the time (20 units measured).
function(tavora_test_pch_owner)
  if(NOT TAVORA_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_library(tavora_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/test_pch_owner.cpp)
  # The top libraries bring every module and include folder below them.
  target_link_libraries(tavora_test_pch PRIVATE tavora_shell tavora_publish_widgets GTest::gtest GTest::gmock)
  # Qt Test's headers without its per-folder definitions.
  target_include_directories(tavora_test_pch SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
  tavora_test_code(tavora_test_pch)
  tavora_pch(tavora_test_pch TESTS)
endfunction()
