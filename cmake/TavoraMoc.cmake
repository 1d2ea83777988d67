# AUTOMOC runs moc through cmake/moc-wrapper.sh.in, which leaves out the
# compiler's implicit include folders (the standard library's headers). moc
# followed them into every standard header for each class it read: about 0.8 s
# of a header's 1 s. Measured on every header of the tree, the generated code
# is byte for byte the same; the project's and Qt's folders stay, so moc still
# sees every macro and class it reads today.
function(_tavora_use_moc_wrapper dir wrapper)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_automoc ${_target} AUTOMOC)
    if(_automoc)
      set_property(TARGET ${_target} PROPERTY AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
  get_property(_dirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_dir IN LISTS _dirs)
    _tavora_use_moc_wrapper(${_dir} ${wrapper})
  endforeach()
endfunction()

# Call once, after every target is defined.
function(tavora_moc_wrapper)
  if(NOT TARGET Qt6::moc OR NOT CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    return()
  endif()
  get_target_property(TAVORA_MOC Qt6::moc LOCATION)
  set(_drop "")
  foreach(_dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(_drop)
      string(APPEND _drop "|")
    endif()
    string(APPEND _drop "'-I${_dir}'")
  endforeach()
  set(TAVORA_MOC_DROP "${_drop}")
  set(_wrapper ${PROJECT_BINARY_DIR}/tavora-moc.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-wrapper.sh.in ${_wrapper} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  _tavora_use_moc_wrapper(${PROJECT_SOURCE_DIR} ${_wrapper})
endfunction()
