# The installation, laid out like the staged tree: the programs in bin/ (with the default
# document that kvesk-tips reads beside itself), the host libraries in lib/, and the plug-in
# folder exactly as the module expects it beside itself. Every file finds the others relative to
# itself, so an installed tree can be moved as a whole.
kvesk_relocatable(kvesk-tips "$ORIGIN/../lib")

install(TARGETS kvesk-host kvesk-tips RUNTIME DESTINATION bin)
install(DIRECTORY ${KVESK_STAGE_BIN}/res DESTINATION bin)
install(TARGETS orvlite kveskara kmodule knetwork kdownload LIBRARY DESTINATION lib)
install(TARGETS kveskloadingtips kveskloadingtips_knetwork
    LIBRARY DESTINATION plugins/kveskloadingtips)
# kvesk-tips links the module's code, which opens the companion beside the program.
install(TARGETS kveskloadingtips_knetwork LIBRARY DESTINATION bin)
install(DIRECTORY ${KVESK_STAGE_PLUGIN}/res ${KVESK_STAGE_PLUGIN}/mui
    DESTINATION plugins/kveskloadingtips)

# Packages of that installation: a tarball to unpack anywhere, and a Debian package under /opt.
set(CPACK_PACKAGE_NAME kveskloadingtips)
set(CPACK_PACKAGE_VENDOR "kveskloadingtips")
set(CPACK_PACKAGE_CONTACT "kveskloadingtips developers <kveskloadingtips@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Loading tips module for the office suite, with its host platform and tools")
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
