# Qt for the panel, found once here for every folder below it (the panel, the
# program, their tests and benchmarks), and quietly: Qt 6's Gui looks for
# libxkbcommon, an optional part of its private API that nothing here uses,
# and would report it missing at every find.
set(kestrane_qt_components Gui Widgets Network)
if(KESTRANE_BUILD_TESTS OR KESTRANE_BUILD_BENCH)
    list(APPEND kestrane_qt_components Test)
endif()
find_package(QT NAMES Qt6 Qt5 REQUIRED QUIET COMPONENTS ${kestrane_qt_components})
find_package(Qt${QT_VERSION_MAJOR} REQUIRED QUIET COMPONENTS ${kestrane_qt_components})
list(JOIN kestrane_qt_components " " kestrane_qt_shown)
message(STATUS "Found Qt ${Qt${QT_VERSION_MAJOR}_VERSION}: ${kestrane_qt_shown}")
