# Installing: the programs with their manual pages and bash completion (component "tools"), and
# tapecore with its headers, a CMake package and a pkg-config file, so that another project can
# find_package(tapecore) and link tapecore::tapecore, or build with `pkg-config tapecore`
# (component "dev"). The two components become two Debian packages, each with the licence as
# its copyright file and the changelog.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS ${TAPE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# Each program of the list brings its manual page and its completion function (programs.txt).
file(READ completion/tapetools.bash completions)
foreach(program IN LISTS TAPE_PROGRAMS)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/man/${program}.1)
    message(FATAL_ERROR "${program}: no manual page man/${program}.1")
  endif()
  if(NOT completions MATCHES "\n_${program}\\(\\)\n")
    message(FATAL_ERROR "${program}: no function _${program} in completion/tapetools.bash")
  endif()
endforeach()

find_program(GZIP gzip REQUIRED)
foreach(page IN LISTS TAPE_PROGRAMS)
  set(packed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${packed}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 VERBATIM)
  list(APPEND manPages ${packed})
endforeach()
add_custom_target(manpages ALL DEPENDS ${manPages})
install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

# bash-completion loads a completion by the program's name; the one file sets up all of them.
foreach(program IN LISTS TAPE_PROGRAMS)
  install(FILES completion/tapetools.bash RENAME ${program}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT tools)
endforeach()

install(TARGETS tapecore EXPORT tapecoreTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES tapecore/limits.h tapecore/record.h tapecore/file_identity.h tapecore/replacement.h tapecore/buffered_file.h
  tapecore/byte_reader.h tapecore/scanner.h tapecore/load.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tapecore COMPONENT dev)
set(configDir ${CMAKE_INSTALL_LIBDIR}/cmake/tapecore)
install(EXPORT tapecoreTargets NAMESPACE tapecore:: DESTINATION ${configDir} COMPONENT dev)
configure_package_config_file(cmake/tapecoreConfig.cmake.in ${CMAKE_BINARY_DIR}/tapecoreConfig.cmake
  INSTALL_DESTINATION ${configDir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tapecoreConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/tapecoreConfig.cmake ${CMAKE_BINARY_DIR}/tapecoreConfigVersion.cmake
  DESTINATION ${configDir} COMPONENT dev)

# tapecore.pc finds the prefix from its own place, as the CMake package does, so that one build
# serves an install into any prefix and the Debian package, which installs under /usr.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "tapecore.pc needs CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()
set(pkgconfigDir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pkgconfigToPrefix /prefix/${pkgconfigDir} /prefix)
string(REGEX REPLACE "/$" "" pkgconfigToPrefix ${pkgconfigToPrefix})
configure_file(cmake/tapecore.pc.in ${CMAKE_BINARY_DIR}/tapecore.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tapecore.pc DESTINATION ${pkgconfigDir} COMPONENT dev)

# The version is native, without a Debian revision: the packaging lives in this tree. So the
# changelog is changelog.gz, and its newest entry must be the version being built.
file(STRINGS packaging/changelog newestEntry LIMIT_COUNT 1)
if(NOT newestEntry MATCHES "^tapetools \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not for version ${PROJECT_VERSION}")
endif()
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
set(toolsPackage tapetools)
set(devPackage libtapecore-dev)
foreach(component tools dev)
  set(docDir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${${component}Package})
  install(FILES LICENSE RENAME copyright DESTINATION ${docDir} COMPONENT ${component})
  install(FILES ${changelog} DESTINATION ${docDir} COMPONENT ${component})
endforeach()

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
# Each package's description begins with its own synopsis line; an empty common summary keeps
# CPack from putting the project's in front of both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${toolsPackage})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "show, list, check, merge, split, map, compare and build paper tape images
tapeshow prints every record of a tape image, tapelist writes an octal
listing and verifies the records' checksums, tapejoin merges tape images
into one, and tapesplit writes each section of a tape of several as an
image of its own. tapemap shows what an image loads into memory, tapediff
compares what two images load whatever their record boundaries, and
tapemake builds an image from a listing, so that a tape is repaired by
correcting its listing. A tape image holds, byte for byte, an
absolute-binary paper tape of a machine with 16-bit words.
.
tapelist and tapejoin ask for their files in a console dialogue, or take
them on the command line for scripts and Makefiles.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${devPackage})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS ${toolsPackage})
set(CPACK_DEBIAN_DEV_DESCRIPTION "static C++20 library for reading and writing paper tape images
tapecore is the library under the tape image tools: the record format of
an absolute-binary paper tape image, files read and written through a
fixed buffer, the word-buffered byte reader, and the load of an image
into the memory of its machine.
.
This package holds the static library, built position-independent so that
a shared library may link it, its headers, a CMake package for
find_package(tapecore) and a pkg-config file.")
include(CPack)
