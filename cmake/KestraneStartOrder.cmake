# The panel's start runs less than half of its own code. Each function is
# compiled into a section of its own, and the program's link lays the ones
# that run from exec to the first ticks side by side (kestrane_start_order.txt,
# one mangled name a line, made on a start with a station log to read), so
# start-up maps their contiguous pages and the kernel's read-around never
# brings in the rest. A name the code no longer
# has is passed over; a new function lands after the listed ones: the list
# only places code, it never changes what runs. Redraw it after a change to
# what the start runs:
#   cmake --preset bench && cmake --build --preset bench --target kestrane bench_quiet_module
#   bench/cost/start_order.py build/bench cmake/kestrane_start_order.txt
# Taken on Linux with LLVM's linker (package lld); elsewhere the program is
# linked as before.
include(CheckLinkerFlag)

set(KESTRANE_START_ORDER_FILE ${CMAKE_CURRENT_LIST_DIR}/kestrane_start_order.txt CACHE INTERNAL "The start order list")

function(kestrane_start_order target)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR KESTRANE_SANITIZE)
        return()
    endif()
    set(order_options -fuse-ld=lld LINKER:--symbol-ordering-file=${KESTRANE_START_ORDER_FILE}
        LINKER:--no-warn-symbol-ordering)
    check_linker_flag(CXX "${order_options}" KESTRANE_LINKER_ORDERS_SYMBOLS)
    if(NOT KESTRANE_LINKER_ORDERS_SYMBOLS)
        message(STATUS "${target}: no LLVM linker (package lld), so its start-up code is not laid out together")
        return()
    endif()
    target_compile_options(kestrane_options INTERFACE -ffunction-sections)
    target_link_options(${target} PRIVATE ${order_options})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KESTRANE_START_ORDER_FILE})
endfunction()
