# The component: NexaVelaDaemon with its run sequence, the realm option and the connector
# control. Built with hidden visibility so that the module it goes into exports only its entry
# points; the host's libraries are shared and supply NexaCommon and the connector at run time.
#
#   vela_component_library(<target>)
#     the component as a static library <target>: vela_component below, and the fuzz targets'
#     copy, which they compile with the fuzzer's instrumentation (fuzz/).
function(vela_component_library target)
  set(folder ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_library(${target} STATIC
    ${folder}/NexaVelaDaemon.cpp
    ${folder}/RealmOption.cpp
    ${folder}/ConnectorSettings.cpp)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_features(${target} PUBLIC cxx_std_17)
  target_include_directories(${target} PUBLIC ${folder})
  # Link-only: the component compiles against interfaces/ alone and never sees the stand-ins'
  # scripting headers.
  target_link_libraries(${target}
    PUBLIC vela_interfaces usServiceComponent Boost::program_options
    INTERFACE $<LINK_ONLY:vela_hostcommon> $<LINK_ONLY:vela_connector>)
  vela_build_options(${target})
endfunction()

vela_component_library(vela_component)
