# Packages made by cpack from the installed files: a .deb and a .tar.gz from
# the native build, a .zip from the Windows build. They land in
# <build dir>/packages.
set(CPACK_PACKAGE_NAME ferrit)
set(CPACK_PACKAGE_VENDOR "Quellmark Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find files and directories by name")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "${FERRIT_MAKER_WEB}")
set(CPACK_PACKAGE_CONTACT "Quellmark Software <${FERRIT_MAKER_EMAIL}>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "ferrit lists the files or directories whose names match wildcard\n"
      "patterns, below root paths, the current directory or the directories\n"
      "of an environment variable such as PATH, with their date, attributes\n"
      "and size or as bare paths.")
endif()

include(CPack)
