# cpack in a build directory packs what cmake --install puts in place. On Linux a Debian
# package: the three programs in /usr/bin, their man pages, the copyright file and the
# changelogs. On Windows (the windows preset) a ZIP: the three programs beside README.txt,
# LICENSE.txt and the man pages as text, all with CR LF line ends.
set(CPACK_PACKAGE_NAME listtools)
set(CPACK_PACKAGE_VENDOR "The listtools project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rebuild, edit and combine DOS-style file lists")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  foreach(document README.md LICENSE)
    get_filename_component(stem ${document} NAME_WE)
    add_custom_command(OUTPUT ${stem}.txt
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${document}
              -DOUTPUT=${PROJECT_BINARY_DIR}/${stem}.txt -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${document} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      VERBATIM)
    list(APPEND documents ${PROJECT_BINARY_DIR}/${stem}.txt)
  endforeach()
  add_custom_target(documents ALL DEPENDS ${documents})
  install(FILES ${documents} DESTINATION .)

  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_GENERATOR ZIP)
  include(CPack)
  return()
endif()

set(LISTTOOLS_MAINTAINER "The listtools project <listtools@users.noreply.invalid>")
set(LISTTOOLS_DEBIAN_VERSION ${PROJECT_VERSION}-1)
configure_file(cmake/debian/changelog.in changelog.Debian @ONLY)
add_custom_command(OUTPUT changelog.Debian.gz changelog.gz
  COMMAND gzip -9n -c changelog.Debian > changelog.Debian.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/changelog.Debian ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
add_custom_target(changelogs ALL DEPENDS changelog.Debian.gz changelog.gz)
# The package is made here, not uploaded to Debian, so its first changelog entry closes no
# bug asking for it.
install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME listtools)
install(FILES cmake/debian/copyright
              ${PROJECT_BINARY_DIR}/changelog.Debian.gz ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LISTTOOLS_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The extended description, in lines short enough for the package tools.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Three tools for the file lists that batch jobs run on, written the DOS way
(CR LF line ends, code page 850 or Windows-1252): morival rebuilds the
long file names of a list of short 8.3 paths from a DIR /A /S listing,
keldrano edits a list line by line (drives, paths, quotes, code pages,
duplicates, parent chains, reverse order), and vestruma joins texts and
the lines of files, for instance into a list of commands.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
