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
  # Relink (and so re-append the archive) when the export list or the manifest changes.
  LINK_DEPENDS "${VELA_BUNDLE_EXPORTS};${VELA_BUNDLE_MANIFEST}")
target_compile_definitions(txnexarcfvela PRIVATE US_BUNDLE_NAME=${VELA_BUNDLE_NAME})

set(VELA_BUNDLE_FRAMEWORK vela_framework_api)

# The whole component goes in, not only what the entry points happen to reach. The host's
# libraries are recorded as DT_NEEDED so that the module resolves them itself even when it is
# opened with RTLD_LOCAL; -z defs turns any symbol left unresolved into a link error.
if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.24)
  set(VELA_BUNDLE_COMPONENT "$<LINK_LIBRARY:WHOLE_ARCHIVE,vela_component>")
else()
  set(VELA_BUNDLE_COMPONENT
    -Wl,--whole-archive $<TARGET_FILE:vela_component> -Wl,--no-whole-archive vela_component)
endif()
target_link_libraries(txnexarcfvela PRIVATE
  ${VELA_BUNDLE_COMPONENT}
  vela_hostcommon vela_connector ${VELA_BUNDLE_FRAMEWORK})
target_link_options(txnexarcfvela PRIVATE
  "LINKER:--version-script=${VELA_BUNDLE_EXPORTS}"
  "LINKER:-z,defs")

# Nothing may rewrite the module after this: strip or objcopy would drop the appended bytes.
add_dependencies(txnexarcfvela bundle-pack)
add_custom_command(TARGET txnexarcfvela POST_BUILD
  COMMAND $<TARGET_FILE:bundle-pack> append
          --module $<TARGET_FILE:txnexarcfvela>
          --manifest ${VELA_BUNDLE_MANIFEST}
          --name ${VELA_BUNDLE_NAME}
  COMMENT "Appending the resource archive to libtxnexarcfvela.so"
  VERBATIM)
