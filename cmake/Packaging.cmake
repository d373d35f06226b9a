# The Debian package, built with CPack's DEB generator from a configured build folder:
#   cmake --build BUILD && (cd BUILD && cpack)   ->  BUILD/package/fadewell_VERSION-1_ARCH.deb
# Dependencies come from the binaries' shared libraries (dpkg-shlibdeps). With a RelWithDebInfo
# build the programs are stripped into the package and their debug information goes into a
# separate -dbgsym package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fadewell)
set(CPACK_PACKAGE_VENDOR "The Fadewell developers")
set(CPACK_PACKAGE_CONTACT "The Fadewell developers <developers@fadewell.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://fadewell.org/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "volume control for an audio interface's monitor output")
# CPack writes apostrophes of this file as XML entities into the control file: it has none.
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/data/debian/description.txt)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)  # the debuginfo split strips them; stripping first would lose it

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${FADEWELL_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the shared-library scan cannot see them: the tray and window icons are
# SVG (Qt's SVG image and icon plug-ins).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 0)  # xz on every core
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
    set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
endif()

# Only the package's own files: not the test programs' or anything else a subproject installs.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
