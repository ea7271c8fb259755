# kvesk_folder_headers(target...): the headers of the current folder, reachable as
# "<folder>/<header>" by the given targets and by what links them, and by nothing else: each
# folder is published alone in an include folder of its own (a link to the source folder), so
# a folder that includes a header of a folder it does not link fails to build.
function(kvesk_folder_headers)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(root ${CMAKE_BINARY_DIR}/include/${folder})
    file(MAKE_DIRECTORY ${root})
    file(REMOVE ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
    foreach(target ${ARGN})
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
    endforeach()
endfunction()
