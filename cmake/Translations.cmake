# The tools' messages in Russian: po/ru.po compiled by msgfmt (Debian package gettext) into
# share/locale/ru/LC_MESSAGES/quillon.mo, in the build tree beside bin/ as in an installed tree,
# since a tool looks for its catalogue at ../share/locale from its own folder (Translation.h;
# QUILLON_BIN_TO_LOCALE from tools/cli). The Windows builds speak English and need none.
find_program(QUILLON_MSGFMT msgfmt)
if(NOT QUILLON_BIN_TO_LOCALE)
  set(QUILLON_BIN_TO_LOCALE ../${CMAKE_INSTALL_LOCALEDIR})
endif()
cmake_path(ABSOLUTE_PATH QUILLON_BIN_TO_LOCALE BASE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} NORMALIZE
  OUTPUT_VARIABLE QUILLON_LOCALE_DIR)
set(quillon_catalogues)
if(WIN32)
  message(STATUS "The tools' translations: not made for Windows (its tools speak English)")
elseif(NOT QUILLON_MSGFMT)
  message(STATUS "The tools' translations: not made, msgfmt not found (Debian package gettext)")
else()
  foreach(language IN ITEMS ru)
    set(catalogue ${QUILLON_LOCALE_DIR}/${language}/LC_MESSAGES/quillon.mo)
    add_custom_command(OUTPUT ${catalogue}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLON_LOCALE_DIR}/${language}/LC_MESSAGES
      COMMAND ${QUILLON_MSGFMT} --check --output-file=${catalogue} ${PROJECT_SOURCE_DIR}/po/${language}.po
      DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po
      COMMENT "Messages in ${language}"
      VERBATIM)
    list(APPEND quillon_catalogues ${catalogue})
    install(FILES ${catalogue} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
  endforeach()
  add_custom_target(quillon_translations ALL DEPENDS ${quillon_catalogues})
  # A tool run from the build tree speaks the language as soon as it is built.
  foreach(tool IN ITEMS plc-load plc-run plc-sim plc-dvp)
    if(TARGET ${tool})
      add_dependencies(${tool} quillon_translations)
    endif()
  endforeach()
endif()

# Every message the tools pass through Tr has its Russian in po/ru.po (xgettext finds them).
find_program(QUILLON_XGETTEXT xgettext)
if(QUILLON_BUILD_TESTS AND QUILLON_XGETTEXT AND QUILLON_MSGFMT AND CMAKE_HOST_UNIX AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME translations
    COMMAND sh ${PROJECT_SOURCE_DIR}/po/check-translations.sh ${QUILLON_XGETTEXT} ${PROJECT_SOURCE_DIR})
endif()
