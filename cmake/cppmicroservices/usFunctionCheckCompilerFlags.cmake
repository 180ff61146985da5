include(CheckCXXCompilerFlag)

# usFunctionCheckCompilerFlags(<flags> <variable>)
#
# Appends <flags> to the string <variable> (after a space, unless it is empty) when the C++
# compiler accepts them. The flags are tried alone, without the project's CMAKE_C(XX)_FLAGS*,
# whose warnings could make a good flag look bad; the result is cached per flag, as
# HAS_CXX_FLAG_<flags with the characters that no definition may hold dropped>.
function(usFunctionCheckCompilerFlags _us_flags _us_variable)
  if(_us_flags STREQUAL "")
    message(FATAL_ERROR "usFunctionCheckCompilerFlags: the flags to check are empty")
  endif()
  # Read first: <variable> may be one of the flag variables cleared below.
  set(_us_before "${${_us_variable}}")
  foreach(_us_lang C CXX)
    foreach(_us_config "" _DEBUG _RELEASE _RELWITHDEBINFO _MINSIZEREL)
      set(CMAKE_${_us_lang}_FLAGS${_us_config} "")
    endforeach()
  endforeach()
  # The cache variable is also passed as a definition, so it must be a valid macro name.
  string(REGEX REPLACE "[-=/]" "_" _us_key "${_us_flags}")
  string(REGEX REPLACE "[^A-Za-z0-9_]" "" _us_key "${_us_key}")
  check_cxx_compiler_flag("${_us_flags}" HAS_CXX_FLAG_${_us_key})
  if(HAS_CXX_FLAG_${_us_key})
    if(_us_before STREQUAL "")
      set(${_us_variable} "${_us_flags}" PARENT_SCOPE)
    else()
      set(${_us_variable} "${_us_before} ${_us_flags}" PARENT_SCOPE)
    endif()
  endif()
endfunction()
