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
