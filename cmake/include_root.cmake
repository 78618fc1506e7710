# Each library shows its users its own headers only: its include directory is a root in the build
# tree that holds one link, named after the library's folder, to that folder. So an include of
# "tapecore/record.h" finds tapecore's header, and no library reaches a neighbour's headers
# without linking it.
function(tape_include_root target scope folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
