# Each header compiles alone, as the only include of a translation unit of its
# own: it includes what it uses and leans on no include order. The check is
# the target headers_alone (cmake --build build --target headers_alone), left
# out of the default build; CI builds it.
add_custom_target(headers_alone)

# tarnwick_headers_alone(NAME FOLDER [LIBRARY ...]): every .hpp of FOLDER
# alone, in the object library headers_alone_NAME, compiled against what
# LIBRARY ... give (include folders, definitions).
function(tarnwick_headers_alone name folder)
  file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.hpp)
  if(NOT headers)
    return()
  endif()
  set(units)
  foreach(header ${headers})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${header})
    set(unit ${CMAKE_BINARY_DIR}/headers_alone/${relative}.cpp)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/header_alone.cpp.in ${unit} @ONLY)
    list(APPEND units ${unit})
  endforeach()
  add_library(headers_alone_${name} OBJECT EXCLUDE_FROM_ALL ${units})
  target_link_libraries(headers_alone_${name} PRIVATE ${ARGN})
  add_dependencies(headers_alone headers_alone_${name})
endfunction()

# The folders of src/, each against its own library (a folder whose library
# is not built, for want of what it needs, is left out).
file(GLOB source_folders LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/src/*)
foreach(folder ${source_folders})
  get_filename_component(dir ${folder} NAME)
  if(TARGET tarnwick_${dir})
    tarnwick_headers_alone(${dir} ${folder} tarnwick_${dir})
  elseif(TARGET tarnwick_${dir}_lib)
    tarnwick_headers_alone(${dir} ${folder} tarnwick_${dir}_lib)
  endif()
endforeach()
