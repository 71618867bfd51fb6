# Manual pages, installed under share/man/man1. A tool's page is made by help2man (Debian package
# help2man) from the built tool's own --help and --version, so that it never tells another story
# than the program; what --help has no room for (a description, the environment, the files, an
# example) is written by hand in man/TOOL.h2m. The pages are English: help2man runs the tools in
# the C locale, whatever language the build machine speaks. The windows take no options: their
# short pages are written by hand whole.
set(QUILLON_MAN_DIR ${CMAKE_BINARY_DIR}/man)
find_program(QUILLON_HELP2MAN help2man)
set(quillon_man_pages)
option(QUILLON_MAN_PAGES "Make the tools' manual pages with help2man while building" ON)
if(NOT QUILLON_MAN_PAGES)
  message(STATUS "Manual pages of the tools: not made (QUILLON_MAN_PAGES is OFF)")
elseif(CMAKE_CROSSCOMPILING)
  message(STATUS "Manual pages of the tools: not made in a cross build (help2man runs the tools)")
elseif(NOT QUILLON_HELP2MAN)
  message(STATUS "Manual pages of the tools: not made, help2man not found (Debian package help2man)")
elseif(CMAKE_HOST_UNIX)
  foreach(tool IN ITEMS plc-load plc-run plc-sim plc-dvp)
    if(NOT TARGET ${tool})
      continue()
    endif()
    # help2man calls the program it is given with --help and --version alone; this stand-in,
    # named as the tool, hands the help on in the shape help2man reads.
    set(runner ${QUILLON_MAN_DIR}/run/${tool})
    file(GENERATE OUTPUT ${runner}
      CONTENT "#!/bin/sh\nexec '${PROJECT_SOURCE_DIR}/man/help-for-man.sh' '$<TARGET_FILE:${tool}>' \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(page ${QUILLON_MAN_DIR}/${tool}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=C.UTF-8 ${QUILLON_HELP2MAN} --no-info
              --include=${PROJECT_SOURCE_DIR}/man/${tool}.h2m
              "--source=Quillon ${PROJECT_VERSION}" "--manual=Quillon PLC toolchain"
              --output=${page} ${runner}
      DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/man/${tool}.h2m ${PROJECT_SOURCE_DIR}/man/help-for-man.sh
      COMMENT "Manual page ${tool}.1"
      VERBATIM)
    list(APPEND quillon_man_pages ${page})
  endforeach()
  add_custom_target(quillon_man_pages ALL DEPENDS ${quillon_man_pages})
endif()
foreach(window IN ITEMS uploader Check)
  if(TARGET ${window})
    list(APPEND quillon_man_pages ${PROJECT_SOURCE_DIR}/man/${window}.1)
  endif()
endforeach()
if(UNIX AND NOT APPLE AND quillon_man_pages)
  install(FILES ${quillon_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
