# The program loads only the shared libraries it uses at start: Qt Multimedia
# and what it brings (the sound server's client, codecs, Qt Network) come
# with the media player module, loaded when a sound or video is first played.
#   cmake -DPROGRAM=<tavora> -DMODULE=<media player module> -P CheckProgramLibraries.cmake
foreach(_file PROGRAM MODULE)
  if(NOT EXISTS "${${_file}}")
    message(FATAL_ERROR "${_file} ${${_file}} is missing")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_TRACE_LOADED_OBJECTS=1 "${PROGRAM}"
                OUTPUT_VARIABLE _loaded RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _loaded MATCHES "libQt6Widgets")
  message(FATAL_ERROR "Could not list the libraries of ${PROGRAM} (${_rc}):\n${_loaded}")
endif()
foreach(_unused libQt6Multimedia libQt6MultimediaWidgets libQt6Network libpulse libsndfile)
  if(_loaded MATCHES "${_unused}[.-]")
    message(FATAL_ERROR "${PROGRAM} loads ${_unused} at start:\n${_loaded}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_TRACE_LOADED_OBJECTS=1 /lib64/ld-linux-x86-64.so.2 "${MODULE}"
                OUTPUT_VARIABLE _module RESULT_VARIABLE _rc)
if(NOT _module MATCHES "libQt6Multimedia")
  message(FATAL_ERROR "The media player module ${MODULE} does not link Qt Multimedia:\n${_module}")
endif()
