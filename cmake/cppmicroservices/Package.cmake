# Installs framework/ and compendium/ as a CppMicroServices 3.8 CMake package: the same imported
# targets and components as the library's own package, so that a project finds either with
# find_package(CppMicroServices 3.8 CONFIG REQUIRED COMPONENTS ...).
include(CMakePackageConfigHelpers)

install(EXPORT CppMicroServicesTargets
  FILE CppMicroServicesTargets.cmake
  DESTINATION ${VELA_CPPMICROSERVICES_CMAKE_DIR}
  COMPONENT CppMicroServices)

# The bundles' file names, for the targets that the config declares by hand.
set(VELA_DECLARATIVE_SERVICES_FILE $<TARGET_FILE_NAME:DeclarativeServices>)
set(VELA_CONFIGURATION_ADMIN_FILE $<TARGET_FILE_NAME:ConfigurationAdmin>)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CppMicroServicesConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cppmicroservices/CppMicroServicesConfig.cmake.configured
  INSTALL_DESTINATION ${VELA_CPPMICROSERVICES_CMAKE_DIR}
  PATH_VARS VELA_CPPMICROSERVICES_LIBDIR)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/cppmicroservices/CppMicroServicesConfig.cmake
  INPUT ${CMAKE_BINARY_DIR}/cppmicroservices/CppMicroServicesConfig.cmake.configured)
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/cppmicroservices/CppMicroServicesConfigVersion.cmake
  VERSION ${VELA_CPPMICROSERVICES_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/cppmicroservices/CppMicroServicesConfig.cmake
  ${CMAKE_BINARY_DIR}/cppmicroservices/CppMicroServicesConfigVersion.cmake
  DESTINATION ${VELA_CPPMICROSERVICES_CMAKE_DIR}
  COMPONENT CppMicroServices)

# The bundle functions, the templates they fill in, and the file that includes them.
install(FILES
  ${CMAKE_CURRENT_LIST_DIR}/CppMicroServicesHelpers.cmake
  ${CMAKE_CURRENT_LIST_DIR}/usFunctionAddResources.cmake
  ${CMAKE_CURRENT_LIST_DIR}/usFunctionCheckCompilerFlags.cmake
  ${CMAKE_CURRENT_LIST_DIR}/usFunctionCheckResourceLinking.cmake
  ${CMAKE_CURRENT_LIST_DIR}/usFunctionEmbedResources.cmake
  ${CMAKE_CURRENT_LIST_DIR}/usFunctionGenerateBundleInit.cmake
  ${CMAKE_CURRENT_LIST_DIR}/usFunctionGetResourceSource.cmake
  ${CMAKE_CURRENT_LIST_DIR}/BundleInit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMakeResourceDependencies.cpp
  DESTINATION ${VELA_CPPMICROSERVICES_CMAKE_DIR}
  COMPONENT CppMicroServices)
