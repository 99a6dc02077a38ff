# The Debian package kestrane, built from a configured tree with
# `cpack -G DEB` (scripts/check-debian-package builds and checks it).

set(KESTRANE_PACKAGE_MAINTAINER "Kestrane maintainers <maintainers@users.noreply.c-seed-0bce2748.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME kestrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrane maintainers")
set(CPACK_PACKAGE_CONTACT ${KESTRANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator panel of a UHF television transmitter")
if(TARGET avr309_module)
    set(KESTRANE_PACKAGE_MODULE_PARTS "the host library of the real module and its field
tool avr309-module, ")
else()
    set(KESTRANE_PACKAGE_MODULE_PARTS "")
endif()
set(CPACK_PACKAGE_DESCRIPTION "\
Kestrane is the operator panel of a UHF television transmitter that sits
behind an AVR309 USB interface module: one small window that switches the
transmitter on and off, steps its channel from 21 to 69, switches the test
picture and sets fine tuning from 0 to 7.
.
The package holds the panel, ${KESTRANE_PACKAGE_MODULE_PARTS}a udev rule that
lets the user at the seat open the module (USB 03eb:21ff and 03eb:21fe), and
an emulator of the module's library with its bench tool avr309-emulator, so
that kestrane --emulator runs with no hardware attached, and kestrane-log,
which verifies, shows and adds notes to the station log the panel keeps.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_PACKAGE_NAME kestrane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KESTRANE_PACKAGE_MAINTAINER})
# Dependencies from the ELF files, through dpkg-shlibdeps; the checks refuse
# to build without it and refuse a package that lacks them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_KESTRANE_PACKAGE_WITH_MODULE ${with_module})
# The monitoring library lies in the program's private folder, off the
# loader's path; the program loads it rather than links it, but
# dpkg-shlibdeps is shown that folder so that no dependency on it goes
# unresolved, and the checks want the package to depend on libmosquitto,
# which only it links.
if(TARGET kestrane_monitoring_library)
    get_target_property(KESTRANE_MONITORING_BUILD_DIR kestrane_monitoring_library LIBRARY_OUTPUT_DIRECTORY)
    cmake_path(NORMAL_PATH KESTRANE_MONITORING_BUILD_DIR)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${KESTRANE_MONITORING_BUILD_DIR})
    set(CPACK_KESTRANE_PACKAGE_WITH_MONITORING 1)
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_package_checks.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_package_checks.cmake)
# Our own maintainer scripts (udev) replace CPack's, which would call
# ldconfig directly where Debian wants its trigger.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KESTRANE_CONTROL_EXTRA})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
