# cpack -G DEB in the build directory packs what cmake --install puts in place: the three
# programs and their man pages, under /usr.
set(CPACK_PACKAGE_NAME listtools)
set(CPACK_PACKAGE_VENDOR "listtools")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "List tools for DOS-style file lists: morival, keldrano, vestruma")
set(CPACK_PACKAGE_DESCRIPTION
    "morival rebuilds the long file names of a list of short 8.3 paths from a DIR listing, \
keldrano edits a list file line by line, and vestruma joins text and the lines of files.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "listtools developers <listtools@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
