# usFunctionGenerateBundleInit(TARGET <target> OUT <variable>)
#
# Writes ${CMAKE_CURRENT_BINARY_DIR}/<target>/cppmicroservices_init.cpp from
# US_BUNDLE_INIT_TEMPLATE, the one place of the bundle that expands
# CPPMICROSERVICES_INITIALIZE_BUNDLE, and appends its path to <variable>, a list of sources for
# the bundle's add_library. The bundle's code must be compiled with US_BUNDLE_NAME defined to its
# name; this function defines nothing.
function(usFunctionGenerateBundleInit)
  cmake_parse_arguments(_us_init "" "TARGET;OUT" "" ${ARGN})
  if(NOT _us_init_TARGET)
    message(SEND_ERROR "usFunctionGenerateBundleInit: TARGET must not be empty")
    return()
  endif()
  if(NOT _us_init_OUT)
    message(SEND_ERROR "usFunctionGenerateBundleInit: OUT must not be empty")
    return()
  endif()
  set(_us_init_file "${CMAKE_CURRENT_BINARY_DIR}/${_us_init_TARGET}/cppmicroservices_init.cpp")
  configure_file("${US_BUNDLE_INIT_TEMPLATE}" "${_us_init_file}" @ONLY)
  set(${_us_init_OUT} ${${_us_init_OUT}} "${_us_init_file}" PARENT_SCOPE)
endfunction()
