# The Debian package: `cpack -G DEB` in a build folder configured with
# -DCMAKE_INSTALL_PREFIX=/usr (so that the libraries go to the multiarch folder, as Debian
# wants). One package with everything that `cmake --install` installs; dpkg-shlibdeps computes
# its dependencies on Debian's run-time packages. The module of a Release build is stripped by
# the linker (vela_bundle_module, cmake/BundleModule.cmake); CPACK_STRIP_FILES strips the rest.
set(VELA_PACKAGE_CONTACT "Tarvex nexarcfvela team <nexarcfvela@tarvex.example>"
  CACHE STRING "Maintainer of the Debian package: name <address>")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR Tarvex)
set(CPACK_PACKAGE_CONTACT ${VELA_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "service host plug-in bundle libtxnexarcfvela, with its host and tools")
set(CPACK_PACKAGE_DESCRIPTION "The CppMicroServices bundle libtxnexarcfvela, which contributes the
Declarative Services component nexa::rcf::vela::NexaVelaDaemon as the host's
rcf::ApplicationService, with the service host executable that loads it,
stand-ins for the host's common and connector libraries, the host interfaces'
headers, the bundle-pack tool and a CMake package for products that take the
bundle in.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The changelog goes into the package, so it must speak of the version being packaged.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog VELA_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT VELA_CHANGELOG_TOP MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "install/debian/changelog: the top entry is not for version "
                      "${PROJECT_VERSION}; add one")
endif()

# A Debian package of a tree configured for another prefix would not have Debian's layout, and
# one with our CppMicroServices in /usr's public folders would pass it off as the system's.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/PackageChecks.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} @ONLY CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT "@CMAKE_INSTALL_PREFIX@" STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package needs a build configured with "
                      "-DCMAKE_INSTALL_PREFIX=/usr; this one has @CMAKE_INSTALL_PREFIX@")
endif()
if(CPACK_GENERATOR STREQUAL "DEB" AND "@VELA_CPPMICROSERVICES_PRIVATE_LAYOUT@" STREQUAL "OFF")
  message(FATAL_ERROR "The Debian package keeps our CppMicroServices in @VELA_INSTALL_PRIVATEDIR@; "
                      "this build installs it in the public folders "
                      "(VELA_CPPMICROSERVICES_PRIVATE=@VELA_CPPMICROSERVICES_PRIVATE@): configure "
                      "with -DVELA_CPPMICROSERVICES_PRIVATE=AUTO")
endif()
]])

include(CPack)
