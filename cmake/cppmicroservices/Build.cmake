include(${PROJECT_SOURCE_DIR}/cmake/BundleModule.cmake)

# Shared by framework/ and compendium/: how a library of our CppMicroServices 3.8 package is built
# and installed. The package mirrors the library's own distribution, so that the rest of the tree
# cannot tell it from an installed CppMicroServices.
set(VELA_CPPMICROSERVICES_VERSION 3.8.12)

# Installed into a prefix of its own (/opt/..., a scratch folder), the package takes the library's
# layout. Installed into the system's /usr, as the Debian package does, it stays private to this
# project beside the bundle: it is not the system's CppMicroServices, and find_package does not
# find it there. AUTO decides from the prefix on every configure, so that a build folder
# configured again for another prefix follows it; ON or OFF is the user's choice and is kept.
set(VELA_CPPMICROSERVICES_PRIVATE AUTO CACHE STRING
  "Our CppMicroServices package in the project's private folders: AUTO (for the prefix /usr), ON, OFF")
set_property(CACHE VELA_CPPMICROSERVICES_PRIVATE PROPERTY STRINGS AUTO ON OFF)
if(VELA_CPPMICROSERVICES_PRIVATE STREQUAL "AUTO")
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(VELA_CPPMICROSERVICES_PRIVATE_LAYOUT ON)
  else()
    set(VELA_CPPMICROSERVICES_PRIVATE_LAYOUT OFF)
  endif()
elseif(VELA_CPPMICROSERVICES_PRIVATE)
  set(VELA_CPPMICROSERVICES_PRIVATE_LAYOUT ON)
else()
  set(VELA_CPPMICROSERVICES_PRIVATE_LAYOUT OFF)
endif()
if(VELA_CPPMICROSERVICES_PRIVATE_LAYOUT)
  set(VELA_CPPMICROSERVICES_LIBDIR ${VELA_INSTALL_PRIVATEDIR})
  set(VELA_CPPMICROSERVICES_BINDIR ${VELA_INSTALL_PRIVATEDIR}/bin)
  set(VELA_CPPMICROSERVICES_INCLUDE_DIR ${VELA_INSTALL_INCLUDEDIR}/cppmicroservices3)
  set(VELA_CPPMICROSERVICES_CMAKE_DIR ${VELA_INSTALL_PRIVATEDIR}/cmake/cppmicroservices3)
else()
  set(VELA_CPPMICROSERVICES_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(VELA_CPPMICROSERVICES_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(VELA_CPPMICROSERVICES_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/cppmicroservices3)
  set(VELA_CPPMICROSERVICES_CMAKE_DIR ${CMAKE_INSTALL_DATADIR}/cppmicroservices3/cmake)
endif()

# A library of the package. The libraries find each other beside themselves, in the build tree
# (bin/) as installed (lib/), so they are linked with their install RUNPATH and the install copies
# them unchanged: a bundle's appended archive must survive the install.
function(vela_cppmicroservices_library target)
  vela_build_options(${target})
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} EXPORT CppMicroServicesTargets
    LIBRARY DESTINATION ${VELA_CPPMICROSERVICES_LIBDIR} COMPONENT CppMicroServices
            NAMELINK_COMPONENT CppMicroServices)
endfunction()

# A tool of the package (usResourceCompiler3, SCRCodeGen3), installed in its bin folder and
# exported under the library's target name <name>, which also names it in this tree, so that
# the bundle functions run it here as they do from the installed package.
function(vela_cppmicroservices_tool target name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  add_executable(${name} ALIAS ${target})
  install(TARGETS ${target} EXPORT CppMicroServicesTargets
    RUNTIME DESTINATION ${VELA_CPPMICROSERVICES_BINDIR} COMPONENT CppMicroServices)
endfunction()

# Public headers of the package: one include root, as installed.
function(vela_cppmicroservices_headers folder)
  install(DIRECTORY ${folder}/ DESTINATION ${VELA_CPPMICROSERVICES_INCLUDE_DIR}
    COMPONENT CppMicroServices)
endfunction()

# A bundle of the package (Declarative Services, Configuration Admin): a shared library with an
# activator, built and installed as the tree's bundles are (cmake/BundleModule.cmake), beside the
# package's libraries. The package's config declares its imported target by hand, since it is
# installed as a file, at the versioned file (libDeclarativeServices.so.1.5.19). As the library
# does, the bundle is also installed under its unversioned name, a link to that file: hosts
# written for the library install the bundle from lib/libDeclarativeServices.so.
function(vela_cppmicroservices_bundle target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SYMBOLIC_NAME;VERSION;MANIFEST" "")
  vela_build_options(${target})
  set_target_properties(${target} PROPERTIES
    VERSION ${ARG_VERSION}
    SOVERSION ${ARG_VERSION})
  vela_bundle_module(${target} NAME ${ARG_SYMBOLIC_NAME} MANIFEST ${ARG_MANIFEST}
    RUNPATH "$ORIGIN"
    DESTINATION ${VELA_CPPMICROSERVICES_LIBDIR} COMPONENT CppMicroServices)
  # The build tree's link of that name, installed as a link.
  install(FILES $<TARGET_LINKER_FILE:${target}>
    DESTINATION ${VELA_CPPMICROSERVICES_LIBDIR} COMPONENT CppMicroServices)
endfunction()
