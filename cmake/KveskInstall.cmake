# The installation, laid out like the staged tree: the programs in bin/ (with the default
# document that kvesk-tips reads beside itself), the host libraries in lib/, and the plug-in
# folder exactly as the module expects it beside itself. Every file finds the others relative to
# itself, so an installed tree can be moved as a whole.
install(TARGETS kvesk-host kvesk-tips RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${KVESK_STAGE_BIN}/res DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kveskloadingtips kveskloadingtips_knetwork
    LIBRARY DESTINATION ${KVESK_INSTALL_PLUGINDIR})
# kvesk-tips links the module's code, which opens the companion beside the program.
install(TARGETS kveskloadingtips_knetwork LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${KVESK_STAGE_PLUGIN}/res ${KVESK_STAGE_PLUGIN}/mui
    DESTINATION ${KVESK_INSTALL_PLUGINDIR})

# The reference host kit: the host libraries (installed by host/ with their headers) as
# imported targets KveskHost::<library>, for building a host of one's own against the
# installation: find_package(KveskHost) with the installation's prefix in CMAKE_PREFIX_PATH.
include(CMakePackageConfigHelpers)
set(kvesk_host_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KveskHost)
install(EXPORT KveskHostTargets NAMESPACE KveskHost:: DESTINATION ${kvesk_host_cmake_dir})
configure_package_config_file(cmake/KveskHostConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/KveskHostConfig.cmake
    INSTALL_DESTINATION ${kvesk_host_cmake_dir}
    PATH_VARS KVESK_INSTALL_PLUGINDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/KveskHostConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/KveskHostConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/KveskHostConfigVersion.cmake
    DESTINATION ${kvesk_host_cmake_dir})

# Packages of that installation: a tarball to unpack anywhere, and a Debian package under /opt.
set(CPACK_PACKAGE_NAME kveskloadingtips)
set(CPACK_PACKAGE_VENDOR "kveskloadingtips")
set(CPACK_PACKAGE_CONTACT "kveskloadingtips developers <kveskloadingtips@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Loading tips module for the office suite, with its reference host platform and tools")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "TGZ;DEB")
# Without the debugging sections of a RelWithDebInfo build: a tenth of the size.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/kveskloadingtips)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps finds the Debian packages of the libraries everything links (Qt, …); our own
# libraries are in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${KVESK_STAGE_LIB} ${KVESK_STAGE_PLUGIN})
include(CPack)
