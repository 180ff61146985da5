include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/BundleModule.cmake)

# vela_ds_chain_bundles(<name> LENGTH <n>)
#
# A chain of n delayed components link_0000 ... link_<n-1> (n at most 10,000), each bound to the
# next (see DsChainBundle.cpp), declared by the bundle modules <name>_0, <name>_1, ... of 1,000
# links each (a manifest stays well under the framework's limit of 1 MiB). The one past the last,
# link_<n>, is for the program to register. A program that uses the chain links the INTERFACE
# target <name>: DsChain.h, and DSCHAIN_BUNDLE_DIR, DSCHAIN_BUNDLE_PREFIX (the file name of
# bundle k is DSCHAIN_BUNDLE_PREFIX k ".so"), DSCHAIN_BUNDLES and DSCHAIN_LENGTH.
function(vela_ds_chain_bundles name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LENGTH" "")
  if(NOT arg_LENGTH OR arg_LENGTH LESS 1 OR arg_LENGTH GREATER 10000)
    message(FATAL_ERROR "vela_ds_chain_bundles(<name> LENGTH <1..10000>): ${name} ${ARGN}")
  endif()
  math(EXPR last_bundle "(${arg_LENGTH} - 1) / 1000")
  add_library(${name} INTERFACE)
  foreach(k RANGE ${last_bundle})
    _vela_ds_chain_bundle(${name}_${k} ${k} ${arg_LENGTH})
    add_dependencies(${name} ${name}_${k})
  endforeach()
  math(EXPR bundles "${last_bundle} + 1")
  target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_compile_definitions(${name} INTERFACE
    DSCHAIN_BUNDLE_DIR="$<TARGET_FILE_DIR:${name}_0>" DSCHAIN_BUNDLE_PREFIX="lib${name}_"
    DSCHAIN_BUNDLES=${bundles} DSCHAIN_LENGTH=${arg_LENGTH})
endfunction()

# The bundle <target> with the links of thousand k of a chain of `length`.
function(_vela_ds_chain_bundle target k length)
  math(EXPR first "${k} * 1000")
  math(EXPR last "${first} + 999")
  if(last GREATER_EQUAL length)
    math(EXPR last "${length} - 1")
  endif()
  # Built a hundred links at a time: appending each to one long string would copy it each time.
  set(components "")
  foreach(chunk RANGE ${first} ${last} 100)
    set(text "")
    math(EXPR chunk_last "${chunk} + 99")
    if(chunk_last GREATER last)
      set(chunk_last ${last})
    endif()
    foreach(i RANGE ${chunk} ${chunk_last})
      math(EXPR next "${i} + 1")
      _vela_ds_chain_name(${i} link)
      _vela_ds_chain_name(${next} next_link)
      string(APPEND text "      {\"name\": \"${link}\", \"implementation-class\": \"ChainLink\", "
             "\"service\": {\"interfaces\": [\"dschain::Link\"]}, \"references\": [{\"name\": "
             "\"Next\", \"interface\": \"dschain::Link\", \"target\": \"(component.name="
             "${next_link})\"}]}")
      if(i LESS last)
        string(APPEND text ",\n")
      endif()
    endforeach()
    string(APPEND components "${text}")
  endforeach()
  string(CONCAT manifest_text
    "{\n  \"bundle.symbolic_name\": \"${target}\",\n  \"bundle.version\": \"1.0.0\",\n"
    "  \"bundle.activator\": false,\n  \"scr\": {\n    \"version\": 1,\n    \"components\": [\n"
    "${components}\n    ]\n  }\n}\n")
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.json)
  # Written only when it changes, so that a configure does not relink the bundle.
  file(GENERATE OUTPUT ${manifest} CONTENT "${manifest_text}")

  add_library(${target} MODULE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/DsChainBundle.cpp)
  set_target_properties(${target} PROPERTIES PREFIX "lib")
  target_compile_definitions(${target} PRIVATE DSCHAIN_THOUSAND=${k})
  target_link_libraries(${target} PRIVATE CppMicroServices usServiceComponent)
  vela_build_options(${target})
  vela_bundle_module(${target} NAME ${target} MANIFEST ${manifest})
endfunction()

# link_<i> with i written in four digits.
function(_vela_ds_chain_name i out)
  string(LENGTH "${i}" digits)
  math(EXPR pad "4 - ${digits}")
  set(zeros "")
  if(pad GREATER 0)
    string(REPEAT "0" ${pad} zeros)
  endif()
  set(${out} "link_${zeros}${i}" PARENT_SCOPE)
endfunction()
