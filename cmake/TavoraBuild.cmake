# How the tree is compiled and linked, kept apart from what it builds so that
# a first build fits a small machine:
#  - lld, when the compiler can use it, links the program and the test
#    programs faster than the default linker (the fuzz tree keeps its own
#    toolchain's defaults);
#  - test code is compiled without optimisation (tavora_test_code): the
#    libraries under test keep the product's flags, so the tests still run the
#    code the product ships.
# Measured and left out (GCC 12): precompiled headers (a precompiled header of
# the Qt and standard headers the units share is 150-180 MB, and loading it
# costs as much CPU time as parsing the headers it replaces) and unity builds
# (units of one folder define helpers of the same name in anonymous
# namespaces, so batching them does not compile).

option(TAVORA_LLD "Link with lld when the compiler accepts it" ON)

if(TAVORA_LLD AND NOT TAVORA_FUZZ)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TAVORA_HAVE_LLD)
  if(TAVORA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Test programs: their own units (fixtures, assertions) are mostly parsing and
# code generation for code that runs once; at -O2 they took about half as long
# again to compile, while the work the tests run is in the libraries.
function(tavora_test_code target)
  if(NOT TAVORA_FUZZ)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
  endif()
endfunction()
