include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/usFunctionAddResources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/usFunctionGetResourceSource.cmake)

# usFunctionEmbedResources(TARGET <target> [BUNDLE_NAME <name>] [APPEND | LINK]
#                          [WORKING_DIRECTORY <folder>] [COMPRESSION_LEVEL <0-9>]
#                          [FILES <file>...] [ZIP_ARCHIVES <zip>...])
#
# Embeds the resources of the bundle <target>: those given here (passed to
# usFunctionAddResources with the same arguments) and those of earlier usFunctionAddResources
# calls, merged into ${CMAKE_CURRENT_BINARY_DIR}/<target>/res.zip when there are several.
#   APPEND (the default, US_DEFAULT_RESOURCE_MODE): after each link of a shared or module
#     library or an executable, the archive is written at the end of its file; nothing may
#     rewrite the file afterwards (strip, objcopy).
#   LINK: the archive is made an object (ld -r --format=binary, its data renamed .us_resources
#     by objcopy) that the target links in, so tools that rewrite the file keep it; where
#     US_RESOURCE_LINKING_AVAILABLE is 0, APPEND is used, with a warning.
# The target must list the source that usFunctionGetResourceSource names for the same mode: it
# is generated here, and makes the target relink, and so embed again, when its resources change.
function(usFunctionEmbedResources)
  cmake_parse_arguments(_us_emb "APPEND;LINK"
                        "TARGET;BUNDLE_NAME;WORKING_DIRECTORY;COMPRESSION_LEVEL"
                        "FILES;ZIP_ARCHIVES" ${ARGN})
  if(NOT _us_emb_TARGET)
    message(SEND_ERROR "usFunctionEmbedResources: TARGET argument not specified.")
    return()
  endif()
  set(_us_target ${_us_emb_TARGET})
  if(_us_emb_FILES OR _us_emb_ZIP_ARCHIVES)
    usFunctionAddResources(TARGET ${_us_target}
      BUNDLE_NAME "${_us_emb_BUNDLE_NAME}"
      WORKING_DIRECTORY "${_us_emb_WORKING_DIRECTORY}"
      COMPRESSION_LEVEL "${_us_emb_COMPRESSION_LEVEL}"
      FILES ${_us_emb_FILES}
      ZIP_ARCHIVES ${_us_emb_ZIP_ARCHIVES})
  endif()
  get_target_property(_us_zips ${_us_target} _us_resource_zips)
  if(NOT _us_zips)
    return()
  endif()

  if(_us_emb_APPEND AND _us_emb_LINK)
    message(WARNING "usFunctionEmbedResources: ${_us_target}: both APPEND and LINK given; "
                    "the default mode is used.")
    set(_us_emb_APPEND FALSE)
    set(_us_emb_LINK FALSE)
  endif()
  if(NOT _us_emb_APPEND AND NOT _us_emb_LINK AND US_DEFAULT_RESOURCE_MODE STREQUAL "LINK")
    set(_us_emb_LINK TRUE)
  endif()
  if(_us_emb_LINK AND NOT US_RESOURCE_LINKING_AVAILABLE)
    message(WARNING "usFunctionEmbedResources: ${_us_target}: resource linking is not "
                    "available; APPEND mode is used.")
    set(_us_emb_LINK FALSE)
    set(_us_link_unavailable TRUE)
  endif()
  set(_us_mode APPEND)
  if(_us_emb_LINK)
    set(_us_mode LINK)
  endif()
  usFunctionGetResourceSource(TARGET ${_us_target} OUT _us_source ${_us_mode})
  _usResourceWorkingDirectory(_us_folder "${_us_emb_WORKING_DIRECTORY}")
  _usResourceCompilerCommand(_us_rc _us_rc_depends)

  # One archive as it is; several merged into one.
  list(LENGTH _us_zips _us_zip_count)
  if(_us_zip_count EQUAL 1)
    set(_us_zip "${_us_zips}")
  else()
    set(_us_zip "${CMAKE_CURRENT_BINARY_DIR}/${_us_target}/res.zip")
    set(_us_merge)
    foreach(_us_part IN LISTS _us_zips)
      list(APPEND _us_merge -z "${_us_part}")
    endforeach()
    add_custom_command(OUTPUT "${_us_zip}"
      COMMAND ${_us_rc} -o "${_us_zip}" ${_us_merge}
      DEPENDS ${_us_zips} ${_us_rc_depends}
      COMMENT "Merging the resource archives of ${_us_target}"
      VERBATIM)
  endif()

  if(_us_emb_LINK)
    # Run in the archive's folder, so that the object's symbols are named after the file alone.
    # The object says it needs no executable stack: without that note the linker gives the
    # whole bundle one, unless the link asks otherwise.
    get_filename_component(_us_zip_name "${_us_zip}" NAME)
    get_filename_component(_us_zip_folder "${_us_zip}" DIRECTORY)
    add_custom_command(OUTPUT "${_us_source}"
      COMMAND ${CMAKE_LINKER} -r --format=binary -z noexecstack ${_ADDITIONAL_LINKER_FLAGS}
              -o "${_us_source}" "${_us_zip_name}"
      COMMAND ${CMAKE_OBJCOPY}
              --rename-section .data=.us_resources,alloc,load,readonly,data,contents
              "${_us_source}" "${_us_source}"
      DEPENDS "${_us_zip}"
      WORKING_DIRECTORY "${_us_zip_folder}"
      COMMENT "Linking the resource archive of ${_us_target}"
      VERBATIM)
    set_source_files_properties("${_us_source}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    return()
  endif()

  # The source changes with the archive, so that the target relinks and appends it again.
  add_custom_command(OUTPUT "${_us_source}"
    COMMAND ${CMAKE_COMMAND} -E copy "${US_CMAKE_RESOURCE_DEPENDENCIES_CPP}" "${_us_source}"
    DEPENDS "${_us_zip}"
    COMMENT "Checking resource dependencies for ${_us_target}"
    VERBATIM)
  # A project that asked for LINK where it is not available lists the object of LINK mode: an
  # empty one, made again with the archive for the same reason.
  if(_us_link_unavailable)
    usFunctionGetResourceSource(TARGET ${_us_target} OUT _us_object LINK)
    add_custom_command(OUTPUT "${_us_object}"
      COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILE_OPTIONS_PIC}
              -c "${US_CMAKE_RESOURCE_DEPENDENCIES_CPP}" -o "${_us_object}"
      DEPENDS "${_us_zip}"
      COMMENT "Checking resource dependencies for ${_us_target}"
      VERBATIM)
    set_source_files_properties("${_us_object}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  endif()
  get_target_property(_us_type ${_us_target} TYPE)
  # A static library is linked into others, and linkers refuse one with bytes appended.
  if(_us_type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
    add_custom_command(TARGET ${_us_target} POST_BUILD
      COMMAND ${_us_rc} -b $<TARGET_FILE:${_us_target}> -z "${_us_zip}"
      WORKING_DIRECTORY "${_us_folder}"
      COMMENT "Appending the resource archive to ${_us_target}"
      VERBATIM)
  endif()
endfunction()
