include_guard(GLOBAL)

# usFunctionAddResources(TARGET <target> [BUNDLE_NAME <name>] [WORKING_DIRECTORY <folder>]
#                        [COMPRESSION_LEVEL <0-9>] [FILES <file>...] [ZIP_ARCHIVES <zip>...])
#
# Adds a build step that packs resources of the bundle <target> into an archive,
# ${CMAKE_CURRENT_BINARY_DIR}/<target>/res_<n>.zip (n counting the calls for the target from 0),
# for usFunctionEmbedResources to embed. FILES are paths relative to WORKING_DIRECTORY (by
# default the current source folder; a relative one is taken from there) and become
# <name>/<path> in the archive, with their folders; ZIP_ARCHIVES are archives whose entries are
# merged, or static library targets whose own resource archives are merged. <name> is
# BUNDLE_NAME, or else the target's US_BUNDLE_NAME property. COMPRESSION_LEVEL is the deflate
# level, 0 storing the files. The archives of every call are listed in the target's property
# _us_resource_zips, their count in _us_resource_counter.
function(usFunctionAddResources)
  cmake_parse_arguments(_us_res "" "TARGET;BUNDLE_NAME;WORKING_DIRECTORY;COMPRESSION_LEVEL"
                        "FILES;ZIP_ARCHIVES" ${ARGN})
  if(NOT _us_res_TARGET)
    message(SEND_ERROR "usFunctionAddResources: TARGET argument not specified.")
    return()
  endif()
  if(NOT _us_res_BUNDLE_NAME)
    get_target_property(_us_res_BUNDLE_NAME ${_us_res_TARGET} US_BUNDLE_NAME)
    if(NOT _us_res_BUNDLE_NAME)
      message(SEND_ERROR "usFunctionAddResources: ${_us_res_TARGET}: either the BUNDLE_NAME "
                         "argument or the US_BUNDLE_NAME target property is required.")
      return()
    endif()
  endif()
  if(NOT _us_res_FILES AND NOT _us_res_ZIP_ARCHIVES)
    message(WARNING "usFunctionAddResources: ${_us_res_TARGET}: no resources specified. "
                    "Skipping resource processing.")
    return()
  endif()
  _usResourceWorkingDirectory(_us_res_folder "${_us_res_WORKING_DIRECTORY}")

  set(_us_res_arguments)
  if(NOT "${_us_res_COMPRESSION_LEVEL}" STREQUAL "")
    list(APPEND _us_res_arguments -c ${_us_res_COMPRESSION_LEVEL})
  endif()
  set(_us_res_depends)
  set(_us_res_merges FALSE)
  foreach(_us_file IN LISTS _us_res_FILES)
    list(APPEND _us_res_arguments -r ${_us_file})
    _usResourcePath(_us_path "${_us_res_folder}" "${_us_file}")
    list(APPEND _us_res_depends "${_us_path}")
  endforeach()
  foreach(_us_zip IN LISTS _us_res_ZIP_ARCHIVES)
    if(TARGET ${_us_zip})
      get_target_property(_us_type ${_us_zip} TYPE)
      if(NOT _us_type STREQUAL "STATIC_LIBRARY")
        message(WARNING "usFunctionAddResources: ${_us_res_TARGET}: ${_us_zip} in ZIP_ARCHIVES "
                        "is a ${_us_type}, not a static library: nothing of it is merged")
        continue()
      endif()
      get_target_property(_us_zips ${_us_zip} _us_resource_zips)
      if(_us_zips)
        foreach(_us_path IN LISTS _us_zips)
          list(APPEND _us_res_arguments -z ${_us_path})
        endforeach()
        set(_us_res_merges TRUE)
        list(APPEND _us_res_depends ${_us_zip} ${_us_zips})
      endif()
    else()
      list(APPEND _us_res_arguments -z ${_us_zip})
      set(_us_res_merges TRUE)
      _usResourcePath(_us_path "${_us_res_folder}" "${_us_zip}")
      list(APPEND _us_res_depends "${_us_path}")
    endif()
  endforeach()
  if(NOT _us_res_FILES AND NOT _us_res_merges)
    return()
  endif()

  get_target_property(_us_count ${_us_res_TARGET} _us_resource_counter)
  if(_us_count MATCHES "^[0-9]+$")
    math(EXPR _us_count "${_us_count} + 1")
  else()
    set(_us_count 0)
  endif()
  set(_us_res_folder_out "${CMAKE_CURRENT_BINARY_DIR}/${_us_res_TARGET}")
  set(_us_res_zip "${_us_res_folder_out}/res_${_us_count}.zip")
  _usResourceCompilerCommand(_us_rc _us_rc_depends)
  add_custom_command(OUTPUT "${_us_res_zip}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_us_res_folder_out}"
    COMMAND ${_us_rc} -o "${_us_res_zip}" -n ${_us_res_BUNDLE_NAME} ${_us_res_arguments}
    WORKING_DIRECTORY "${_us_res_folder}"
    DEPENDS ${_us_res_depends} ${_us_rc_depends}
    COMMENT "Packing the resources of ${_us_res_TARGET} (${_us_res_zip})"
    VERBATIM)

  get_target_property(_us_zips ${_us_res_TARGET} _us_resource_zips)
  if(NOT _us_zips)
    set(_us_zips)
  endif()
  list(APPEND _us_zips "${_us_res_zip}")
  set_target_properties(${_us_res_TARGET} PROPERTIES
    _us_resource_counter ${_us_count}
    _us_resource_zips "${_us_zips}")
endfunction()

# The folder that resource paths are relative to: <given>, from the current source folder when
# it is relative, or the current source folder itself.
function(_usResourceWorkingDirectory variable given)
  if("${given}" STREQUAL "")
    set(${variable} "${CMAKE_CURRENT_SOURCE_DIR}" PARENT_SCOPE)
  else()
    _usResourcePath(_us_folder "${CMAKE_CURRENT_SOURCE_DIR}" "${given}")
    set(${variable} "${_us_folder}" PARENT_SCOPE)
  endif()
endfunction()

# <path>, from <folder> when it is relative.
function(_usResourcePath variable folder path)
  if(IS_ABSOLUTE "${path}")
    set(${variable} "${path}" PARENT_SCOPE)
  else()
    set(${variable} "${folder}/${path}" PARENT_SCOPE)
  endif()
endfunction()

# The resource compiler as a custom command runs it, in <command>, and what the command depends
# on for it, in <depends>: the target named by US_RCC_EXECUTABLE_TARGET, or else the program
# US_RCC_EXECUTABLE. A cross build runs the host's native-<target> instead, from the file
# IMPORT_EXECUTABLES, with US_HOST_LD_LIBRARY_PATH as its LD_LIBRARY_PATH when that is set.
function(_usResourceCompilerCommand command depends)
  if(CMAKE_CROSSCOMPILING)
    include("${IMPORT_EXECUTABLES}")
    set(_us_target native-${US_RCC_EXECUTABLE_TARGET})
    set(_us_command $<TARGET_FILE:${_us_target}>)
    if(US_HOST_LD_LIBRARY_PATH)
      set(_us_command ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${US_HOST_LD_LIBRARY_PATH}"
                      ${_us_command})
    endif()
    set(${command} ${_us_command} PARENT_SCOPE)
    set(${depends} ${_us_target} PARENT_SCOPE)
  elseif(US_RCC_EXECUTABLE_TARGET AND TARGET ${US_RCC_EXECUTABLE_TARGET})
    set(${command} ${US_RCC_EXECUTABLE_TARGET} PARENT_SCOPE)
    set(${depends} ${US_RCC_EXECUTABLE_TARGET} PARENT_SCOPE)
  elseif(US_RCC_EXECUTABLE)
    set(${command} "${US_RCC_EXECUTABLE}" PARENT_SCOPE)
    set(${depends} "${US_RCC_EXECUTABLE}" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "The CppMicroServices resource compiler was not found: there is no "
                        "target \"${US_RCC_EXECUTABLE_TARGET}\" (US_RCC_EXECUTABLE_TARGET), and "
                        "US_RCC_EXECUTABLE names no program.")
  endif()
endfunction()
