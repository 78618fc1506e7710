# Installing: the programs and their manual pages (component "tools"), and tapecore with its
# headers and a CMake package, so that another project can find_package(tapecore) and link
# tapecore::tapecore (component "dev"). The two components become two Debian packages.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tapeshow tapelist tapejoin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

find_program(GZIP gzip REQUIRED)
foreach(page tapeshow tapelist tapejoin)
  set(packed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${packed}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 VERBATIM)
  list(APPEND manPages ${packed})
endforeach()
add_custom_target(manpages ALL DEPENDS ${manPages})
install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

install(TARGETS tapecore EXPORT tapecoreTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES tapecore/record.h tapecore/file_identity.h tapecore/replacement.h tapecore/buffered_file.h
  tapecore/byte_reader.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tapecore COMPONENT dev)
set(configDir ${CMAKE_INSTALL_LIBDIR}/cmake/tapecore)
install(EXPORT tapecoreTargets NAMESPACE tapecore:: DESTINATION ${configDir} COMPONENT dev)
configure_package_config_file(cmake/tapecoreConfig.cmake.in ${CMAKE_BINARY_DIR}/tapecoreConfig.cmake
  INSTALL_DESTINATION ${configDir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tapecoreConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/tapecoreConfig.cmake ${CMAKE_BINARY_DIR}/tapecoreConfigVersion.cmake
  DESTINATION ${configDir} COMPONENT dev)

# cpack -G DEB
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tape tools developers <tapetools@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tapetools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "tapeshow prints every record of a tape image, tapelist writes an octal
listing and verifies the records' checksums, and tapejoin merges tape
images into one. A tape image holds, byte for byte, an absolute-binary
paper tape of a machine with 16-bit words.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtapecore-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS tapetools)
set(CPACK_DEBIAN_DEV_DESCRIPTION "The development files of tapecore, the static C++20 library under the
tape image tools: the record format, buffered files and the word-buffered
byte reader, with a CMake package for find_package(tapecore).")
include(CPack)
