# cpack in a build directory packs what cmake --install puts in place. On Linux a Debian
# package: the three programs in /usr/bin, their man pages, the copyright file and the
# changelogs. On Windows (the windows preset) a ZIP: the three programs beside README.txt (the
# guide for cmd users), LICENSE.txt and the man pages as text, all with CR LF line ends, and
# the bundled example in examples/.
set(CPACK_PACKAGE_NAME listtools)
set(CPACK_PACKAGE_VENDOR "The listtools project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rebuild, edit and combine DOS-style file lists")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # README.md shows Linux commands; the ZIP's README.txt is written for cmd, the version in it.
  configure_file(man/README-windows.txt README-windows.txt @ONLY)
  set(document_sources ${PROJECT_BINARY_DIR}/README-windows.txt ${PROJECT_SOURCE_DIR}/LICENSE)
  set(document_names README.txt LICENSE.txt)
  foreach(document text IN ZIP_LISTS document_sources document_names)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${document}
              -DOUTPUT=${PROJECT_BINARY_DIR}/${text} -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      DEPENDS ${document} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      VERBATIM)
    list(APPEND documents ${PROJECT_BINARY_DIR}/${text})
  endforeach()
  add_custom_target(documents ALL DEPENDS ${documents})
  install(FILES ${documents} DESTINATION .)
  # The example's files are CR LF text already and go as they are.
  install(FILES examples/shortnames.txt examples/DIR_List.txt examples/DIR_List_NT.txt
          DESTINATION examples)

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
