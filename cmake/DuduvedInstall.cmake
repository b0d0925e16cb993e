# Installation of the programs as a desktop program (`cmake --install`, `make install`) and the
# Debian package built from the same rules by CPack (`make package`).
include(GNUInstallDirs)

option(DUDUVED_DEBIAN "Install the files only a Debian package carries (changelog.Debian.gz)" OFF)
option(DUDUVED_PACKAGE_TEST "Add the ctest (label: package) that builds and checks the .deb" OFF)
set(DUDUVED_MAINTAINER "Duduved maintainers <maintainers@users.noreply.c-seed-b5c843f7.example>"
    CACHE STRING "The maintainer named in the Debian package")

set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/duduved)
set(man1_dir ${CMAKE_INSTALL_MANDIR}/man1)

# help2man asks the program for its version.
target_compile_definitions(duduved-cli PRIVATE DUDUVED_VERSION="${PROJECT_VERSION}")

install(TARGETS duduved-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET duduved)
  install(TARGETS duduved RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${packaging}/duduved.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(DIRECTORY ${packaging}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# Manual pages, compressed without a time stamp so that the package is the same on every build.
# The page of duduved-cli is made from its --help text at build time, so that it follows the text.
find_program(GZIP gzip REQUIRED)
find_program(HELP2MAN help2man)
set(man_pages)
if(HELP2MAN)
  add_custom_command(
    OUTPUT duduved-cli.1.gz
    COMMAND ${HELP2MAN} --no-info --include=${packaging}/duduved-cli.h2m
            --output=duduved-cli.1 $<TARGET_FILE:duduved-cli>
    COMMAND ${GZIP} -9nkf duduved-cli.1
    DEPENDS duduved-cli ${packaging}/duduved-cli.h2m
    COMMENT "Writing the manual page of duduved-cli"
    VERBATIM)
  list(APPEND man_pages ${CMAKE_BINARY_DIR}/duduved-cli.1.gz)
else()
  message(WARNING "help2man not found: the manual page of duduved-cli is not made")
endif()
if(TARGET duduved)
  add_custom_command(
    OUTPUT duduved.1.gz
    COMMAND ${GZIP} -9nc ${packaging}/duduved.1 > duduved.1.gz
    DEPENDS ${packaging}/duduved.1)
  list(APPEND man_pages ${CMAKE_BINARY_DIR}/duduved.1.gz)
endif()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${man1_dir})

configure_file(${packaging}/copyright.in copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${doc_dir})

# The Debian package. Version 0.1 of the programs is package version 0.1-1; add an entry to
# packaging/changelog.Debian.in for each new package.
set(DUDUVED_DEBIAN_VERSION ${PROJECT_VERSION}-1)
if(DUDUVED_DEBIAN)
  configure_file(${packaging}/changelog.Debian.in changelog.Debian @ONLY)
  add_custom_command(
    OUTPUT changelog.Debian.gz
    COMMAND ${GZIP} -9nkf changelog.Debian
    DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian)
  add_custom_target(debian_changelog ALL DEPENDS changelog.Debian.gz)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${doc_dir})
endif()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duduved)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DUDUVED_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts and sorts dictionary word lists")
set(CPACK_PACKAGE_DESCRIPTION
    "Duduved turns a dictionary word list (one entry per line, an entry optionally\n"
    "followed by a slash and flags) into a cleaned word file and a binary file of\n"
    "fixed 44-byte word records, and writes byte-sorted copies of word lists.\n"
    "\n"
    "The package holds the desktop program, with a Norwegian user interface, and\n"
    "duduved-cli, a terminal front end over the same engines that can also send\n"
    "and fetch single files over FTP.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET duduved)
  # The program's Bokmål texts of Qt's dialogs are compiled in; Qt's Nynorsk file fills the rest.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(deb_arch)
  set(CPACK_DEBIAN_FILE_NAME duduved_${DUDUVED_DEBIAN_VERSION}_${deb_arch}.deb)
else()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
endif()
include(CPack)

if(DUDUVED_PACKAGE_TEST)
  enable_testing()
  add_test(NAME package
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/package_test.sh
                   ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/${CPACK_DEBIAN_FILE_NAME}
                   ${PROJECT_VERSION} $<TARGET_EXISTS:duduved>)
  set_tests_properties(package PROPERTIES LABELS package SKIP_RETURN_CODE 77 TIMEOUT 1200)
endif()
