# usFunctionGetResourceSource(TARGET <target> OUT <variable> [LINK | APPEND])
#
# Appends to <variable> the path of the source that usFunctionEmbedResources generates for
# <target>: ${CMAKE_CURRENT_BINARY_DIR}/<target>/cppmicroservices_resources, with the suffix of
# the mode (US_RESOURCE_SOURCE_SUFFIX_LINK, _APPEND, or of the default mode). The bundle lists it
# among its sources, so that a change of its resources relinks it and embeds them again.
function(usFunctionGetResourceSource)
  cmake_parse_arguments(_us_source "LINK;APPEND" "TARGET;OUT" "" ${ARGN})
  if(NOT _us_source_TARGET)
    message(SEND_ERROR "usFunctionGetResourceSource: TARGET must not be empty")
    return()
  endif()
  if(NOT _us_source_OUT)
    message(SEND_ERROR "usFunctionGetResourceSource: OUT must not be empty")
    return()
  endif()
  if(_us_source_LINK AND _us_source_APPEND)
    message(SEND_ERROR "usFunctionGetResourceSource: give LINK or APPEND, not both")
    return()
  endif()
  if(_us_source_LINK)
    set(_us_source_suffix "${US_RESOURCE_SOURCE_SUFFIX_LINK}")
  elseif(_us_source_APPEND)
    set(_us_source_suffix "${US_RESOURCE_SOURCE_SUFFIX_APPEND}")
  else()
    set(_us_source_suffix "${US_RESOURCE_SOURCE_SUFFIX}")
  endif()
  set(${_us_source_OUT} ${${_us_source_OUT}}
      "${CMAKE_CURRENT_BINARY_DIR}/${_us_source_TARGET}/cppmicroservices_resources${_us_source_suffix}"
      PARENT_SCOPE)
endfunction()
