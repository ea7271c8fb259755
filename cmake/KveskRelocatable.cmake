# kvesk_relocatable(target runpath): what is staged and installed finds its libraries relative to
# its own file ($ORIGIN), in the build tree as in an installation, so either tree can be copied
# or moved and still runs. Tests, benchmarks and fuzz targets stay where they are built and keep
# the build tree's run path.
function(kvesk_relocatable target runpath)
    set_target_properties(${target} PROPERTIES
        BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "${runpath}")
endfunction()

# The run paths from the programs' and the module's folders to the libraries' folder.
file(RELATIVE_PATH KVESK_BIN_TO_LIB
    /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH KVESK_PLUGIN_TO_LIB
    /prefix/${KVESK_INSTALL_PLUGINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
set(KVESK_BIN_RUNPATH "$ORIGIN/${KVESK_BIN_TO_LIB}")
set(KVESK_PLUGIN_RUNPATH "$ORIGIN/${KVESK_PLUGIN_TO_LIB}")
