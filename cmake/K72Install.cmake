# Installation of the libraries an application links (K72Platform, K72TB, K72SDK) with their
# headers, a CMake package (find_package(K72SDK)) and a pkg-config file (k72sdk).
include(CMakePackageConfigHelpers)

set(K72_SDK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/K72SDK)

install(TARGETS K72Platform K72TB K72SDK EXPORT K72SDKTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/K72Platform/include/K72Platform/K72Platform.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/K72Platform)
install(FILES ${PROJECT_SOURCE_DIR}/K72ToolBox/include/K72TB.h
              ${PROJECT_SOURCE_DIR}/K72SwDevKit/include/K72SDK.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT K72SDKTargets NAMESPACE K72SDK:: DESTINATION ${K72_SDK_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/K72SDKConfig.cmake.in
  ${PROJECT_BINARY_DIR}/K72SDKConfig.cmake INSTALL_DESTINATION ${K72_SDK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/K72SDKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/K72SDKConfig.cmake ${PROJECT_BINARY_DIR}/K72SDKConfigVersion.cmake
  DESTINATION ${K72_SDK_CMAKE_DIR})

file(RELATIVE_PATH K72_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${PROJECT_SOURCE_DIR}/cmake/k72sdk.pc.in ${PROJECT_BINARY_DIR}/k72sdk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/k72sdk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Versioned shared libraries: libK72SDK.so.1 is what applications load (the soname), libK72SDK.so
# the link a build finds.
set_target_properties(K72Platform K72TB K72SDK PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# Documentation under share/doc/k72-suite: the README, the printer's device contract, the port
# monitor's notes and the SDK examples.
set(K72_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/k72-suite)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/K72VirtualPrinter/PROTOCOL.md
  DESTINATION ${K72_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/K72PortMonitor/README.md DESTINATION ${K72_DOC_DIR}
  RENAME PORT-MONITOR.md)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${K72_DOC_DIR}/examples
  FILES_MATCHING PATTERN "*.c")

# Manual pages made from the programs' own --help and --version.
find_program(K72_HELP2MAN help2man)
if(K72_HELP2MAN)
  set(k72_man_pages)
  foreach(program k72 K72PM K72VirtualPrinter)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env K72_MACHINE=${PROJECT_BINARY_DIR}/man/no-machine
              ${K72_HELP2MAN} --no-info --no-discard-stderr --section=1
              --source="K-72 suite ${PROJECT_VERSION}" --output=${page} $<TARGET_FILE:${program}>
      DEPENDS ${program} VERBATIM)
    list(APPEND k72_man_pages ${page})
  endforeach()
  add_custom_target(K72ManPages ALL DEPENDS ${k72_man_pages})
  install(FILES ${k72_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no manual pages")
endif()

# Bash completion and the systemd user unit that runs the port monitor for the default machine.
install(FILES ${PROJECT_SOURCE_DIR}/K72Cli/completion/k72
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
configure_file(${PROJECT_SOURCE_DIR}/cmake/packaging/k72-port-monitor.service.in
  ${PROJECT_BINARY_DIR}/k72-port-monitor.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/k72-port-monitor.service
  DESTINATION lib/systemd/user)

# cpack -G DEB: one Debian package of the whole suite.
set(CPACK_PACKAGE_NAME k72-suite)
set(CPACK_PACKAGE_VENDOR "K-72 suite")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "K-72 thermal printer suite: SDK, command line, port monitor and virtual printer")
set(CPACK_PACKAGE_CONTACT "K-72 suite maintainers <k72@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
