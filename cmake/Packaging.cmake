# What a user reads beside the programs (share/doc/quillon: the README with the docs it links to,
# the examples it names, the licence and the changes), and the Debian package of the whole
# installation: `cpack -G DEB` in the build folder writes quillon_VERSION_ARCH.deb.
set(QUILLON_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quillon)
install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${QUILLON_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${QUILLON_DOC_DIR}/docs FILES_MATCHING PATTERN "*.md")
install(DIRECTORY examples/ DESTINATION ${QUILLON_DOC_DIR}/examples USE_SOURCE_PERMISSIONS)
if(UNIX AND NOT APPLE)
  # Debian looks for the licence of a package under this name.
  install(FILES LICENSE DESTINATION ${QUILLON_DOC_DIR} RENAME copyright)
endif()

set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "The Quillon authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PLC toolchain: DVP program loader, debugger, virtual controller")
# The long description as Debian shows it, in lines of a terminal's width.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A toolchain for a programmable logic controller whose program runs on a small"
  "stack-based virtual machine: the loader 'uploader' carries a DVP program through"
  "the MELSEC listing, VMAsm source and VMC code into the controller or its"
  "emulator; the debugger 'Check' shows and forces its inputs, outputs, markers and"
  "timers; plc-load, plc-run, plc-sim and plc-dvp do the same from scripts;"
  "libplc is the controller access library with a C interface.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quillon authors")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The libraries the programs link decide the dependencies (dpkg-shlibdeps, Debian package
# dpkg-dev); libplc.so.1 comes with the package itself, which says so in its shlibs file and
# has ldconfig run when it is installed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The windows start only with a platform plugin of Qt, which the libraries merely recommend, and
# speak Russian in Qt's own buttons with Qt's translations.
if(TARGET uploader OR TARGET Check)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
endif()
# The completion is found by bash-completion, the pages by man: neither is needed to run.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, man-db")
include(CPack)
