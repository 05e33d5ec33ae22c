# SPDX-License-Identifier: GPL-3.0-or-later
# The two Debian packages, from one build: tools/package.sh builds them as a
# distribution would, and writes ruf-flash_VERSION_ARCH.deb and
# flash-update_VERSION_ARCH.deb into its build folder.
#
# ruf-flash: the command line and the simulated radio, with their manuals,
# completion, the udev rule and the documents; Qt Core only, so that a
# machine without a desktop (a Raspberry Pi, a server) flashes radios
# without the window's libraries. flash-update: the window and what the
# desktop needs of it; it depends on ruf-flash for the udev rule and the
# documents they share.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flash-update)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Halvern)
set(CPACK_PACKAGE_CONTACT ${FLASH_UPDATE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships no symbols in a program; lintian calls an unstripped one an error.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli gui)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FLASH_UPDATE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.halvern.example/updates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ruf-flash)
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "program and verify the firmware of Halvern radios (command line)
ruf-flash programs and verifies the firmware in the flash memory of a
Halvern amateur-radio transceiver or receiver from a RUF update file, over a
serial port or over the radio's Ethernet interface (UDP). It checks every
reply, sends a record again after a checksum mismatch or silence, and tells
whether the update or the verification succeeded; it flashes several radios
at once, and reports as JSON for scripts.
.
The package also holds radio-sim, a simulated radio for trying it without
hardware, sample files, and a udev rule that lets the user at the seat open
USB serial adapters and keeps ModemManager off them. The desktop program is
in the package flash-update.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME flash-update)
# Qt finds its platform plugin only when the program runs, so that package
# is named here.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "ruf-flash (= ${PROJECT_VERSION}), qt6-qpa-plugins")
set(CPACK_COMPONENT_GUI_DESCRIPTION
    "program and verify the firmware of Halvern radios (desktop program)
flash-update programs and verifies the firmware in the flash memory of a
Halvern amateur-radio transceiver or receiver from a RUF update file, over a
serial port or over the radio's Ethernet interface (UDP), in a window. It
checks every reply, sends a record again after a checksum mismatch or
silence, and tells whether the update or the verification succeeded.
.
RUF files open with it from the file manager. The command line ruf-flash
comes with it, in a package of its own.")

include(CPack)
