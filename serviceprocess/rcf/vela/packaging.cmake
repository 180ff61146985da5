# The loadable bundle module libtxnexarcfvela.so: the three entry points plus the whole
# component, with a dynamic symbol table cut down to the entry points by a version script, and
# the resource archive with the manifest appended as the very last build step.
set(VELA_BUNDLE_NAME com_tarvex_nexarcfvela)
set(VELA_BUNDLE_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/resources/manifest.json)
set(VELA_BUNDLE_EXPORTS ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)

add_library(txnexarcfvela MODULE ${CMAKE_CURRENT_SOURCE_DIR}/BundleEntryPoints.cpp)
set_target_properties(txnexarcfvela PROPERTIES
  PREFIX ""
  OUTPUT_NAME libtxnexarcfvela
  # Relink (and so re-append the archive) when the export list changes; the archive step below
  # adds the manifest.
  LINK_DEPENDS ${VELA_BUNDLE_EXPORTS}
  # The folder of a framework installed outside the system's library folders
  # (VELA_USE_SYSTEM_CPPMICROSERVICES) joins the RUNPATH; a folder of the build tree never does.
  INSTALL_RPATH_USE_LINK_PATH ON)

set(VELA_BUNDLE_FRAMEWORK CppMicroServices usServiceComponent)

# The whole component goes in, not only what the entry points happen to reach. The host's
# libraries are recorded as DT_NEEDED so that the module resolves them itself even when it is
# opened with RTLD_LOCAL; -z defs turns any symbol left unresolved into a link error.
target_link_libraries(txnexarcfvela PRIVATE
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,vela_component>"
  vela_hostcommon vela_connector ${VELA_BUNDLE_FRAMEWORK})
target_link_options(txnexarcfvela PRIVATE
  "LINKER:--version-script=${VELA_BUNDLE_EXPORTS}"
  "LINKER:-z,defs")
vela_build_options(txnexarcfvela)

# Built with the RUNPATH it keeps when installed, and installed as built into the private
# folder (install/Layout.cmake), where the host looks for it as ${VELA_BUNDLE_FILE_NAME}.
include(${PROJECT_SOURCE_DIR}/cmake/BundleModule.cmake)
vela_bundle_module(txnexarcfvela NAME ${VELA_BUNDLE_NAME} MANIFEST ${VELA_BUNDLE_MANIFEST}
  RUNPATH ${VELA_LIBRARY_RUNPATH}
  DESTINATION ${VELA_INSTALL_PRIVATEDIR} COMPONENT Runtime)
