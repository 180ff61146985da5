# usFunctionCheckResourceLinking()
#
# Finds out once per build folder whether resources can be linked into a bundle (LINK mode:
# the linker turns the archive into an object whose section .us_resources the framework reads)
# and caches what usFunctionEmbedResources and usFunctionGetResourceSource go by:
#   US_RESOURCE_LINKING_AVAILABLE     1 when the linker takes `-r --format=binary`, else 0
#   US_DEFAULT_RESOURCE_MODE          APPEND (an archive at the end of the file, the default on
#                                     every platform but macOS)
#   US_RESOURCE_SOURCE_SUFFIX_LINK    .o, the object of LINK mode
#   US_RESOURCE_SOURCE_SUFFIX_APPEND  .cpp, the source of APPEND mode
#   US_RESOURCE_SOURCE_SUFFIX         the suffix of the default mode
function(usFunctionCheckResourceLinking)
  if(DEFINED US_RESOURCE_LINKING_AVAILABLE)
    return()
  endif()
  set(_us_available 0)
  set(_us_link_suffix .o)
  if(UNIX AND NOT APPLE AND CMAKE_LINKER)
    # Any file will do as the data; the output goes where the build puts its own files.
    execute_process(
      COMMAND "${CMAKE_LINKER}" -r -o "${CMAKE_CURRENT_BINARY_DIR}/us_resource_link.o"
              --format=binary "${CMAKE_COMMAND}"
      RESULT_VARIABLE _us_result
      OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/us_resource_link.o")
    if(_us_result EQUAL 0)
      set(_us_available 1)
    endif()
  endif()
  if(_us_available)
    message("Checking for CppMicroServices resource linking capability...yes")
  else()
    message("Checking for CppMicroServices resource linking capability...no")
  endif()
  set(US_RESOURCE_LINKING_AVAILABLE ${_us_available} CACHE INTERNAL
      "CppMicroServices resource linking" FORCE)
  set(US_DEFAULT_RESOURCE_MODE APPEND CACHE INTERNAL
      "CppMicroServices default resource mode" FORCE)
  set(US_RESOURCE_SOURCE_SUFFIX_LINK ${_us_link_suffix} CACHE INTERNAL
      "CppMicroServices resource source suffix (link)" FORCE)
  set(US_RESOURCE_SOURCE_SUFFIX_APPEND .cpp CACHE INTERNAL
      "CppMicroServices resource source suffix (append)" FORCE)
  set(US_RESOURCE_SOURCE_SUFFIX .cpp CACHE INTERNAL
      "CppMicroServices resource source suffix" FORCE)
endfunction()
