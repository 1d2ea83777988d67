# One static library per source folder. Sources are picked up by glob so a new
# unit only needs its files; the folder's CMakeLists names what it links.
#
#   tavora_layer(NAME foundation LINK tavora_platform Qt6::Core)
#   tavora_layer(NAME platform_widgets DIR widgets LINK ...)
# tavora_text_rules(<target> [WINDOWS]): text is made from bytes only where
# it says so. No const char * or QByteArray becomes a QString unnoticed (Qt
# takes string literals only, QT_RESTRICTED_CAST_FROM_ASCII); a window's unit
# (WINDOWS) cannot reach the code-page converters at all
# (foundation/CodePage.h and foundation/TextConvert.h refuse to compile
# there): it shows and takes a hypertext's text through document/uDocText.h,
# which takes the hypertext. Nor does a window take a char as a character:
# Qt's QChar(char), behind QChar(c), text += c, QString(1, c) and append(c),
# is marked deprecated there (QT_ASCII_CAST_WARNINGS) and that is an error in
# every build, so a byte of a document cannot be shown as if it were Latin-1;
# a literal says which character it is (u'x'). tools/check-text-seam.sh
# checks the rest.
function(tavora_text_rules target)
  cmake_parse_arguments(T "WINDOWS" "" "" ${ARGN})
  target_compile_definitions(${target} PRIVATE QT_RESTRICTED_CAST_FROM_ASCII)
  if(T_WINDOWS)
    target_compile_definitions(${target} PRIVATE TAVORA_WINDOW_CODE)
    target_compile_definitions(${target} PRIVATE QT_ASCII_CAST_WARNINGS)
    target_compile_options(${target} PRIVATE -Werror=deprecated-declarations)
  endif()
endfunction()

# Window code: the libraries of a widgets folder, the program's own controls
# and the main window.
function(tavora_is_window_layer name out)
  if(name MATCHES "widgets$" OR name STREQUAL "controls" OR name STREQUAL "shell")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(tavora_layer)
  cmake_parse_arguments(L "" "NAME;DIR" "LINK" ${ARGN})
  if(NOT L_DIR)
    set(L_DIR .)
  endif()
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${L_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${L_DIR}/*.h)
  set(_target tavora_${L_NAME})
  if(_src)
    add_library(${_target} STATIC ${_src})
    target_include_directories(${_target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${_target} PUBLIC ${L_LINK})
    tavora_is_window_layer(${L_NAME} _windows)
    if(_windows)
      tavora_text_rules(${_target} WINDOWS)
    else()
      tavora_text_rules(${_target})
    endif()
    tavora_pch(${_target})
  else()
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${_target} INTERFACE ${L_LINK})
  endif()
endfunction()

# One test executable per test folder: every tests/<folder>/test_*.cpp is built
# into <FOLDER>_tests, with the shared main of tests/TestMain.cpp. CTest still
# sees one test per gtest case, labelled by folder.
#   tavora_tests(FOLDER foundation LINK tavora_foundation)
#   tavora_tests(FOLDER controls LABEL foundation LINK tavora_controls)
# Test files of one folder share a program: helpers that are not in a header
# belong in an anonymous namespace, and a file that needs an application object
# asks for it with TAVORA_TEST_APPLICATION (tests/TestMain.h) instead of a main.
function(tavora_tests)
  cmake_parse_arguments(T "" "FOLDER;LABEL" "LINK" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL ${T_FOLDER})
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  if(NOT _tests)
    return()
  endif()
  set(_exe ${T_FOLDER}_tests)
  if(TAVORA_TEST_UNITS_ONLY)
    # A tree without precompiled headers (the sanitizer tree) compiles every
    # test unit once, so that a unit leaning on what a precompiled header
    # brought in, instead of including what it uses, fails there: no program,
    # no tests, and no sanitizers or optimising, which only cost time here.
    add_library(${_exe} OBJECT ${_tests} ${PROJECT_SOURCE_DIR}/tests/TestMain.cpp)
    target_link_libraries(${_exe} PRIVATE ${T_LINK} GTest::gtest GTest::gmock)
    target_compile_definitions(${_exe} PRIVATE TAVORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
    tavora_test_code(${_exe})
    target_compile_options(${_exe} PRIVATE -O0 -g0 -fno-sanitize=all)
    # Nothing is linked: the units need no moc output.
    set_target_properties(${_exe} PROPERTIES AUTOMOC OFF)
    add_dependencies(test_units ${_exe})
    return()
  endif()
  add_executable(${_exe} ${_tests} ${PROJECT_SOURCE_DIR}/tests/TestMain.cpp)
  target_link_libraries(${_exe} PRIVATE ${T_LINK} GTest::gtest GTest::gmock)
  tavora_test_code(${_exe})
  tavora_pch(${_exe} TESTS)
  target_compile_definitions(${_exe} PRIVATE TAVORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  gtest_discover_tests(${_exe}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
