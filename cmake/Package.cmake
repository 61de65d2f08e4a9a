# `make package`: a Debian package of the install tree under /usr, made by
# CPack's DEB generator (cpack -G DEB in the build folder).
#
# Depends is what dpkg-shlibdeps finds the binaries linked to (Qt, libcdio,
# libudev, GLib, ...) plus what the player opens at run time with dlopen,
# which no tool can see: libmpv and libfluidsynth (by soname, see
# system/lazylibrary.h), a General MIDI sound font, and Qt's window system
# plugins. The desktop database and the icon cache are brought up to date
# by the triggers of the packages that own those folders.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvids-media-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small skinned player for audio, video and audio CDs")
# The description names the formats of the media formats table: the build
# writes it (desktop/formatfiles.cmake), and cpack reads it when it packs
# (cmake/PackageDescription.cmake).
set(CPACK_OMP_DESCRIPTION_FILE ${OMP_PACKAGE_DESCRIPTION})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageDescription.cmake)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

set(OMP_PACKAGE_MAINTAINER "Orvid's Media Player developers <orvids-media-player@users.noreply.github.com>"
    CACHE STRING "The package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${OMP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libmpv2, libfluidsynth3, timgm6mb-soundfont | sf2-soundfont-gm, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
