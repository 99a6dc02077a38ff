# The Windows zip and installer, made from a configured tree by cpack with
# the ZIP and NSIS generators (the target windows-packages runs it). The
# installer comes from NSIS.template.in in this folder in place of CPack's
# own; cpack_generator.cmake names each package.

set(CPACK_PACKAGE_NAME kestrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrane)
set(CPACK_PACKAGE_DIRECTORY ${KESTRANE_PACKAGE_DIR})
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_SOURCE_GENERATOR "")
# The packages carry no debug information.
set(CPACK_STRIP_FILES ON)

# Names and layout per package: cpack_generator.cmake.
set(CPACK_KESTRANE_PACKAGE_BASE ${KESTRANE_PACKAGE_BASE})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_generator.cmake)

set(CPACK_NSIS_EXECUTABLE ${KESTRANE_MAKENSIS})
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kestrane)
# Each architecture's own names (names.cmake), so that both may be
# installed side by side and either removed alone.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${KESTRANE_WINDOWS_TITLE})
set(CPACK_KESTRANE_TITLE ${KESTRANE_WINDOWS_TITLE})
set(CPACK_KESTRANE_EMULATOR_SHORTCUT ${KESTRANE_WINDOWS_EMULATOR_SHORTCUT})
set(CPACK_KESTRANE_BITS ${KESTRANE_WINDOWS_BITS})
set(CPACK_KESTRANE_OTHER_BITS ${KESTRANE_WINDOWS_OTHER_BITS})
set(CPACK_NSIS_UNINSTALL_NAME uninstall)
set(CPACK_KESTRANE_ARCH ${KESTRANE_PACKAGE_ARCH})
set(CPACK_KESTRANE_NUMERIC_VERSION ${KESTRANE_NUMERIC_VERSION})

include(CPack)
