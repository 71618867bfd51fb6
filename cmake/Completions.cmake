# Bash completion: one script completes every tool; bash-completion loads a command's script by
# the command's name, so it is installed once for each tool there is.
if(UNIX AND NOT APPLE)
  foreach(tool IN ITEMS plc-load plc-run plc-sim plc-dvp)
    if(TARGET ${tool})
      install(FILES ${PROJECT_SOURCE_DIR}/completions/quillon.bash
              DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${tool})
    endif()
  endforeach()
endif()
