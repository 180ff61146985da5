# usFunctionCheckResourceLinking()
#
# Caches, once per build folder, what usFunctionEmbedResources and usFunctionGetResourceSource go
# by:
#   US_RESOURCE_LINKING_AVAILABLE     1 where the linker makes an object of a file's bytes
#                                     (ld -r --format=binary), which LINK mode links into the
#                                     bundle as its .us_resources section; else 0, and LINK
#                                     falls back to APPEND
#   US_DEFAULT_RESOURCE_MODE          APPEND, the archive at the end of the file
#   US_RESOURCE_SOURCE_SUFFIX_LINK    .o, the object that LINK mode makes
#   US_RESOURCE_SOURCE_SUFFIX_APPEND  .cpp, the source of APPEND mode
#   US_RESOURCE_SOURCE_SUFFIX         the suffix of the default mode
# _ADDITIONAL_LINKER_FLAGS, when a project sets it, is passed to the linker here and in LINK mode.
function(usFunctionCheckResourceLinking)
  # A build folder configured by an earlier version of this package, which offered no linking,
  # holds a 0 of its own writing (INTERNAL, with no _US_RESOURCE_LINKING_PROBED): that one is
  # checked again; a value the project set stays.
  get_property(_us_type CACHE US_RESOURCE_LINKING_AVAILABLE PROPERTY TYPE)
  if(DEFINED US_RESOURCE_LINKING_AVAILABLE AND
     (_US_RESOURCE_LINKING_PROBED OR NOT _us_type STREQUAL "INTERNAL"))
    return()
  endif()
  set(_us_available 0)
  if(UNIX AND NOT APPLE AND CMAKE_LINKER AND CMAKE_OBJCOPY)
    set(_us_probe "${CMAKE_CURRENT_BINARY_DIR}/us_resource_link")
    file(WRITE "${_us_probe}.bin" "resources")
    execute_process(
      COMMAND "${CMAKE_LINKER}" -r --format=binary ${_ADDITIONAL_LINKER_FLAGS}
              -o "${_us_probe}.o" "${_us_probe}.bin"
      RESULT_VARIABLE _us_result OUTPUT_QUIET ERROR_QUIET)
    if(_us_result EQUAL 0)
      set(_us_available 1)
    endif()
    file(REMOVE "${_us_probe}.bin" "${_us_probe}.o")
  endif()
  if(_us_available)
    message("Checking for CppMicroServices resource linking capability...yes")
  else()
    message("Checking for CppMicroServices resource linking capability...no")
  endif()
  set(US_RESOURCE_LINKING_AVAILABLE ${_us_available} CACHE INTERNAL
      "CppMicroServices resource linking" FORCE)
  set(_US_RESOURCE_LINKING_PROBED TRUE CACHE INTERNAL "usFunctionCheckResourceLinking ran" FORCE)
  set(US_DEFAULT_RESOURCE_MODE APPEND CACHE INTERNAL
      "CppMicroServices default resource mode" FORCE)
  set(US_RESOURCE_SOURCE_SUFFIX_LINK .o CACHE INTERNAL
      "CppMicroServices resource source suffix (link)" FORCE)
  set(US_RESOURCE_SOURCE_SUFFIX_APPEND .cpp CACHE INTERNAL
      "CppMicroServices resource source suffix (append)" FORCE)
  set(US_RESOURCE_SOURCE_SUFFIX .cpp CACHE INTERNAL
      "CppMicroServices resource source suffix" FORCE)
endfunction()
