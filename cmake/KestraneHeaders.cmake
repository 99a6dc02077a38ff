# Headers are included by their path from the project's root
# ("control/controller.h"), but no target sees the whole tree: each library
# publishes an include root that holds only its own folder, so a file finds
# another subsystem's header only when its target links that subsystem's
# library. An arrow the targets do not declare fails the build.

# The include root of FOLDER (a path from the project's root): a folder in
# the build tree holding FOLDER as a link to the source, and nothing else.
function(kestrane_include_root folder out_root)
    string(REPLACE "/" "." root_name "${folder}")
    set(root ${CMAKE_BINARY_DIR}/include-roots/${root_name})
    set(link ${root}/${folder})
    if(NOT EXISTS ${link})
        cmake_path(GET link PARENT_PATH parent)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
    endif()
    set(${out_root} ${root} PARENT_SCOPE)
endfunction()

# Each TARGET publishes the headers of the folder it is defined in; targets
# not made on this platform are passed over.
function(kestrane_headers)
    cmake_path(RELATIVE_PATH CMAKE_CURRENT_SOURCE_DIR BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE folder)
    kestrane_include_root(${folder} root)
    foreach(target IN LISTS ARGN)
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            target_include_directories(${target} INTERFACE ${root})
        elseif(type MATCHES "LIBRARY")
            target_include_directories(${target} PUBLIC ${root})
        else()
            target_include_directories(${target} PRIVATE ${root})
        endif()
    endforeach()
endfunction()
