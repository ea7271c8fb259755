# Installs the build into a fresh prefix, builds the integration host of this folder against
# that installation alone, and runs it: what an integrator does with the package.
#   cmake -DBINARY_DIR=<build> -DSOURCE_DIR=<this folder> -DWORK_DIR=<scratch> [-DFLAGS=<flags>]
#         -P hostkit.cmake
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command} failed (${status}):\n${output}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix})
# Nothing of the tree's build may be found: only the installation is on the search path.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 2)
file(MAKE_DIRECTORY ${WORK_DIR}/run)
execute_process(COMMAND ${WORK_DIR}/build/tst_integrationpage
    WORKING_DIRECTORY ${WORK_DIR}/run RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the host built against the installation failed (${status})")
endif()
