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
  US_BUNDLE_NAME ${VELA_BUNDLE_NAME}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  # Relink (and so re-append the archive) when the export list changes; the archive step below
  # adds the manifest.
  LINK_DEPENDS ${VELA_BUNDLE_EXPORTS})
target_compile_definitions(txnexarcfvela PRIVATE US_BUNDLE_NAME=${VELA_BUNDLE_NAME})

set(VELA_BUNDLE_FRAMEWORK CppMicroServices usServiceComponent)

# The whole component goes in, not only what the entry points happen to reach. The host's
# libraries are recorded as DT_NEEDED so that the module resolves them itself even when it is
# opened with RTLD_LOCAL; -z defs turns any symbol left unresolved into a link error.
target_link_libraries(txnexarcfvela PRIVATE
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,vela_component>"
  vela_hostcommon vela_connector ${VELA_BUNDLE_FRAMEWORK})
target_link_options(txnexarcfvela PRIVATE
  "LINKER:--version-script=${VELA_BUNDLE_EXPORTS}"
  "LINKER:-z,defs"
  # A release module is stripped as it is linked: stripping it later would drop the archive.
  "$<$<CONFIG:Release,MinSizeRel>:LINKER:--strip-all>")

# Nothing may rewrite the module after this: strip or objcopy would drop the appended bytes.
# It is built with the RUNPATH it keeps when installed (install/CMakeLists.txt).
include(${PROJECT_SOURCE_DIR}/cmake/nexarcfvelaBundleArchive.cmake)
nexarcfvela_append_bundle_archive(txnexarcfvela
  MANIFEST ${VELA_BUNDLE_MANIFEST}
  NAME ${VELA_BUNDLE_NAME})
