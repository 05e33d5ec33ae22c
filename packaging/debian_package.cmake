# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of the three programs: cmake --build build --target package
# writes flash-update_VERSION_ARCH.deb into the build folder.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flash-update)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Halvern)
set(CPACK_PACKAGE_CONTACT ${FLASH_UPDATE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships no symbols in a program; lintian calls an unstripped one an error.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FLASH_UPDATE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.halvern.example/updates")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "program and verify the firmware of Halvern radios
flash-update programs and verifies the firmware in the flash memory of a
Halvern amateur-radio transceiver or receiver from a RUF update file, over a
serial port or over the radio's Ethernet interface (UDP). It checks every
reply, sends a record again after a checksum mismatch or silence, and tells
whether the update or the verification succeeded.
.
The package holds the desktop program flash-update, ruf-flash for the
command line and scripts, and radio-sim, a simulated radio for trying both
without hardware.")
# The libraries come from dpkg-shlibdeps; Qt finds its platform plugin only
# when the program runs, so that package is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
