# Read by cpack before each generator. The zip is BASE.zip and holds the
# program's folder BASE, its own entry included: installed under the prefix
# /BASE rather than through CPack's top folder, which adds no entry for the
# folder itself. The installer is BASE-setup.exe and installs the tree as it
# is into the install folder.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_KESTRANE_PACKAGE_BASE}-setup")
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
else()
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_KESTRANE_PACKAGE_BASE}")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/${CPACK_KESTRANE_PACKAGE_BASE}")
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
