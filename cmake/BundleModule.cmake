include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/nexarcfvelaBundleArchive.cmake)

# vela_bundle_module(<target> NAME <symbolic name> MANIFEST <file> [RUNPATH <entry>...]
#                    [DESTINATION <folder> COMPONENT <component>])
#
# How this tree builds a bundle, a MODULE or SHARED library <target> whose resource archive with
# <file> is appended as the last build step: only what the code exports is visible, the code sees
# its symbolic name as US_BUNDLE_NAME, and a release build is stripped as it is linked. Nothing
# may rewrite the file after the append, so a RUNPATH is linked in as the install RUNPATH, and
# DESTINATION installs the file as built with install(FILES), which neither
# `cmake --install --strip` nor CPACK_STRIP_FILES reaches. Products use
# nexarcfvela_append_bundle_archive, which this calls.
function(vela_bundle_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;MANIFEST;DESTINATION;COMPONENT" "RUNPATH")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_NAME OR NOT arg_MANIFEST
     OR (arg_DESTINATION AND NOT arg_COMPONENT))
    message(FATAL_ERROR "vela_bundle_module(<target> NAME <symbolic name> MANIFEST <file> "
                        "[RUNPATH <entry>...] [DESTINATION <folder> COMPONENT <component>]): "
                        "${target} ${ARGN}")
  endif()
  set_target_properties(${target} PROPERTIES
    US_BUNDLE_NAME ${arg_NAME}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${target} PRIVATE US_BUNDLE_NAME=${arg_NAME})
  target_link_options(${target} PRIVATE "$<$<CONFIG:Release,MinSizeRel>:LINKER:--strip-all>")
  if(arg_RUNPATH)
    set_target_properties(${target} PROPERTIES
      BUILD_WITH_INSTALL_RPATH ON
      INSTALL_RPATH "${arg_RUNPATH}")
  endif()
  nexarcfvela_append_bundle_archive(${target} MANIFEST ${arg_MANIFEST} NAME ${arg_NAME})
  if(arg_DESTINATION)
    install(FILES $<TARGET_FILE:${target}> DESTINATION ${arg_DESTINATION}
      COMPONENT ${arg_COMPONENT})
  endif()
endfunction()
