# One static library per source folder. Sources are picked up by glob so a new
# unit only needs its files; the folder's CMakeLists names what it links.
#
#   tavora_layer(NAME foundation LINK tavora_platform Qt6::Core)
#   tavora_layer(NAME platform_widgets DIR widgets LINK ...)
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
  else()
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${_target} INTERFACE ${L_LINK})
  endif()
endfunction()

# One test executable per test file under tests/<folder>/, labelled by folder.
#   tavora_tests(FOLDER foundation LINK tavora_foundation)
#   tavora_tests(FOLDER controls LABEL foundation LINK tavora_controls)
function(tavora_tests)
  cmake_parse_arguments(T "" "FOLDER;LABEL" "LINK" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL ${T_FOLDER})
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(_file ${_tests})
    get_filename_component(_name ${_file} NAME_WE)
    set(_exe ${T_FOLDER}_${_name})
    add_executable(${_exe} ${_file})
    target_link_libraries(${_exe} PRIVATE ${T_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${_exe} PRIVATE TAVORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
    gtest_discover_tests(${_exe}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()
