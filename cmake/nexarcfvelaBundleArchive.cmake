# nexarcfvela_append_bundle_archive(<target> MANIFEST <file> [NAME <symbolic name>])
#
# Makes the bundle's resource archive the last step of building <target>, a MODULE or SHARED
# library: bundle-pack writes the archive with <file> as <NAME>/manifest.json and appends it to
# the linked file, where the framework looks for it. NAME defaults to the target's
# US_BUNDLE_NAME property and must be the manifest's "bundle.symbolic_name"; a relative <file>
# is taken from the current source folder. The target relinks, and so appends again, when the
# manifest changes. Check the result with `bundle-pack verify --name <NAME> <file>`.
#
# Nothing may rewrite the file afterwards: strip or objcopy drop the appended bytes. Install it
# with install(FILES), which copies it as it is, rather than install(TARGETS), which strips it
# under `cmake --install --strip` and CPACK_STRIP_FILES; and if it needs a RUNPATH, build it with
# its install RUNPATH (BUILD_WITH_INSTALL_RPATH).
#
# The tool is the executable target nexarcfvela::bundle-pack: imported by
# find_package(nexarcfvela CONFIG), an alias of the built tool inside the nexarcfvela tree.
function(nexarcfvela_append_bundle_archive target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MANIFEST;NAME" "")
  set(usage "nexarcfvela_append_bundle_archive(<target> MANIFEST <file> [NAME <symbolic name>])")
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${usage}: unexpected or incomplete arguments "
                        "${arg_UNPARSED_ARGUMENTS} ${arg_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${usage}: ${target} is not a target")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(MODULE|SHARED)_LIBRARY$")
    message(FATAL_ERROR "${usage}: ${target} is a ${type}, not a MODULE or SHARED library")
  endif()
  if(NOT arg_MANIFEST)
    message(FATAL_ERROR "${usage}: MANIFEST is missing")
  endif()
  if(NOT arg_NAME)
    get_target_property(arg_NAME ${target} US_BUNDLE_NAME)
    if(NOT arg_NAME)
      message(FATAL_ERROR "${usage}: give NAME or set the US_BUNDLE_NAME property of ${target}")
    endif()
  endif()
  cmake_path(ABSOLUTE_PATH arg_MANIFEST BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
             OUTPUT_VARIABLE manifest)

  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${manifest})
  # A target name as the command: CMake runs its file and builds it first when it is built here.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND nexarcfvela::bundle-pack append
            --module $<TARGET_FILE:${target}>
            --manifest ${manifest}
            --name ${arg_NAME}
    COMMENT "Appending the resource archive of ${arg_NAME} to ${target}"
    VERBATIM)
endfunction()
