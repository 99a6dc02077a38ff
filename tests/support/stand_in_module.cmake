include_guard(GLOBAL)
# kestrane_stand_in_module(TARGET FOLDER [DEFINITION...]): a build of
# stand_in_module.cpp under the module library's file name (libAVR309.so,
# AVR309.dll with plain entry names) in FOLDER, configured by the compile
# definitions that stand_in_module.cpp lists.
function(kestrane_stand_in_module target folder)
    add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/tests/support/stand_in_module.cpp)
    target_compile_definitions(${target} PRIVATE ${ARGN})
    target_link_libraries(${target} PRIVATE kestrane_options)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME AVR309
        LIBRARY_OUTPUT_DIRECTORY ${folder} RUNTIME_OUTPUT_DIRECTORY ${folder} ARCHIVE_OUTPUT_DIRECTORY ${folder})
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "")
        target_link_options(${target} PRIVATE -Wl,--kill-at)
    endif()
endfunction()
