include_guard(GLOBAL)
# kestrane_stand_in_module(TARGET FOLDER [DEFINITION...]): a build of
# stand_in_module.cpp under the module library's file name (libAVR309.so,
# AVR309.dll with plain entry names unless STAND_IN_DECORATED=1) in FOLDER, configured by the compile
# definitions that stand_in_module.cpp lists.
function(kestrane_stand_in_module target folder)
    add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/tests/support/stand_in_module.cpp)
    target_compile_definitions(${target} PRIVATE ${ARGN})
    target_link_libraries(${target} PRIVATE kestrane_options)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME AVR309
        LIBRARY_OUTPUT_DIRECTORY ${folder} RUNTIME_OUTPUT_DIRECTORY ${folder} ARCHIVE_OUTPUT_DIRECTORY ${folder})
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "")
        # Plain entry names, unless the stand-in is to show decorated ones.
        if(NOT "STAND_IN_DECORATED=1" IN_LIST ARGN)
            target_link_options(${target} PRIVATE -Wl,--kill-at)
        endif()
    endif()
endfunction()

# The cases of a module library lacking entries the panel binds, each a
# stand-in that records every call (KESTRANE_STAND_IN_CALLS) and holds
# channel "45": CASE=DEFINITION[,DEFINITION]. The tests name the same cases.
set(KESTRANE_MISSING_ENTRY_CASES
    without_send=STAND_IN_WITHOUT_SEND
    without_write=STAND_IN_WITHOUT_EEPROM_WRITE
    without_read=STAND_IN_WITHOUT_EEPROM_READ
    without_in_port=STAND_IN_WITHOUT_IN_PORT
    without_write_and_in_port=STAND_IN_WITHOUT_EEPROM_WRITE,STAND_IN_WITHOUT_IN_PORT)

# kestrane_missing_entry_modules(TARGET FOLDER): one stand-in per case, in
# FOLDER/CASE, and in FOLDER/complete the same with every entry, which shows
# the tests that its calls are recorded; all built by the custom target
# TARGET.
function(kestrane_missing_entry_modules target folder)
    add_custom_target(${target})
    kestrane_stand_in_module(${target}_complete ${folder}/complete STAND_IN_EEPROM_TEXT="45" STAND_IN_RECORDS_CALLS=1)
    add_dependencies(${target} ${target}_complete)
    foreach(entry IN LISTS KESTRANE_MISSING_ENTRY_CASES)
        string(REPLACE "=" ";" parts "${entry}")
        list(GET parts 0 case)
        list(GET parts 1 definitions)
        string(REPLACE "," ";" definitions "${definitions}")
        kestrane_stand_in_module(${target}_${case} ${folder}/${case}
            ${definitions} STAND_IN_EEPROM_TEXT="45" STAND_IN_RECORDS_CALLS=1)
        add_dependencies(${target} ${target}_${case})
    endforeach()
endfunction()
