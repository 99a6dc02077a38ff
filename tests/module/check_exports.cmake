# Fails unless the library's defined dynamic symbols are exactly the four entries.
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
    OUTPUT_VARIABLE listing RESULT_VARIABLE outcome)
if(NOT outcome EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${listing}")
list(TRANSFORM names STRIP)
list(SORT names)
set(expected DoEEPROMRead DoEEPROMWrite DoGetInDataPort DoRS232Send)
if(NOT names STREQUAL expected)
    message(FATAL_ERROR "exports are\n  ${names}\nexpected\n  ${expected}")
endif()
