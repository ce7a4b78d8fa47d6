# The Debian package: what `cmake --install` puts in place, under /usr.
# Build it with `cpack --config <build>/CPackConfig.cmake -B <build>` (or the
# build's `package` target); it lands as tovrin_<version>_<arch>.deb.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tovrin")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build's debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
# Folders as the system's own, whatever the packager's umask: installing
# makes them under it.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageFolders.cmake")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tovrin developers")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Watch your open pull requests for preview deployments")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tovrin lives in the system tray and watches your open GitHub pull requests
for preview deployments. For each pull request it shows whether the preview
of the latest commit is ready, building, failed, waiting or unverified, and
it posts one desktop notification per pull request and commit when a
preview becomes ready.

It reaches GitHub only through the GitHub CLI (gh) under your own sign-in.")

# The libraries both programs link come from the binaries themselves. What
# the window loads at run time without linking it has to be named: its QML
# modules, and the SVG plugin its icons are drawn with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6svg6, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates")
# Tovrin runs without gh and says where to get it; the theme swatches' emoji
# are in colour with the Noto font; Wayland sessions show the window natively;
# without the certificate authorities no deployed commit can be read over
# HTTPS, and branch previews stay unverified.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gh, fonts-noto-color-emoji, qt6-wayland, ca-certificates")

include(CPack)
