# Run by CPack around the Debian package's build (cpack.cmake). The package's
# Depends come from its binaries through file and dpkg-shlibdeps; without
# dpkg-shlibdeps CPack would still make a package, with no Depends at all,
# which installs and then cannot start. So before the build both tools must be
# there, and after it the package must depend on the C library, Qt, (with
# the real module's library) libusb and (with the monitoring library)
# libmosquitto; a package failing that is deleted before
# CPack copies it out, and cpack fails.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

if(NOT CPACK_PACKAGE_FILES)
    set(missing "")
    foreach(pair IN ITEMS file:file dpkg-shlibdeps:dpkg-dev)
        string(REPLACE ":" ";" pair "${pair}")
        list(GET pair 0 tool)
        list(GET pair 1 package)
        find_program(KESTRANE_${tool}_PROGRAM ${tool})
        if(NOT KESTRANE_${tool}_PROGRAM)
            list(APPEND missing ${package})
        endif()
    endforeach()
    if(missing)
        list(JOIN missing " " missing)
        message(FATAL_ERROR "The Debian package takes its dependencies from its programs with file and "
            "dpkg-shlibdeps; this machine lacks the package(s) ${missing}. Install them as root "
            "(apt-get install ${missing}), or build the package with scripts/package-debian, which does.")
    endif()
    return()
endif()

set(wanted libc6 "libqt[56]")
if(CPACK_KESTRANE_PACKAGE_WITH_MODULE)
    list(APPEND wanted "libusb-1\\.0-0")
endif()
if(CPACK_KESTRANE_PACKAGE_WITH_MONITORING)
    list(APPEND wanted libmosquitto1)
endif()
foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package_file MATCHES "\\.deb$")
        continue()
    endif()
    execute_process(COMMAND dpkg-deb -f "${package_file}" Depends
        OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    set(lacking "")
    foreach(library IN LISTS wanted)
        if(NOT depends MATCHES "(^|, )${library}")
            list(APPEND lacking "${library}")
        endif()
    endforeach()
    if(NOT status EQUAL 0 OR lacking)
        file(REMOVE "${package_file}")
        list(JOIN lacking ", " lacking)
        string(REPLACE "[56]" "6 (or 5)" lacking "${lacking}")
        string(REPLACE "\\." "." lacking "${lacking}")
        message(FATAL_ERROR "The Debian package's Depends ('${depends}') lacks ${lacking}: it would install "
            "and not start, so it was deleted. dpkg-shlibdeps (package dpkg-dev) takes them from the programs.")
    endif()
endforeach()
