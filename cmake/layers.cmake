# The layers, each with what it may link: sysio nothing; tapecore and console only sysio, and
# nothing of each other; program those three. The programs may link all four. Configuring
# stops when a library links what its layer may not use, so the rule holds in the build and not
# only in a document.
set(tapeLayerUses_sysio "")
set(tapeLayerUses_tapecore sysio)
set(tapeLayerUses_console sysio)
set(tapeLayerUses_program sysio tapecore console)

function(tape_check_layers)
  foreach(library sysio tapecore console program)
    set(linked "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(found ${library} ${property})
      if(found)
        list(APPEND linked ${found})
      endif()
    endforeach()
    foreach(entry IN LISTS linked)
      # $<LINK_ONLY:$<BUILD_INTERFACE:sysio>> names sysio.
      set(used "${entry}")
      while(used MATCHES "^\\$<[A-Z_]+:(.*)>$")
        set(used "${CMAKE_MATCH_1}")
      endwhile()
      if(TARGET ${used} AND NOT used IN_LIST tapeLayerUses_${library})
        message(FATAL_ERROR "${library} may not use ${used}: see doc/design.md")
      endif()
    endforeach()
  endforeach()
endfunction()
