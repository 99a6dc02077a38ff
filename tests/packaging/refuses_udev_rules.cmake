# Runs check_udev_rules.cmake on a rules file it must refuse, and passes only
# when it refuses it for the expected reason.
#
# usage: cmake -DRULES=FILE -DEXPECT=REGEX -P refuses_udev_rules.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${RULES} -P ${CMAKE_CURRENT_LIST_DIR}/check_udev_rules.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
    message(FATAL_ERROR "accepted ${RULES}:\n${output}")
endif()
if(NOT output MATCHES "${EXPECT}")
    message(FATAL_ERROR "refused ${RULES}, but not with '${EXPECT}':\n${output}")
endif()
message(STATUS "refused as expected: ${EXPECT}")
