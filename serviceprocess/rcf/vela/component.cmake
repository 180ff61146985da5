# The component: NexaVelaDaemon with its run sequence, the realm option and the connector
# control. Built with hidden visibility so that the module it goes into exports only its entry
# points; the host's libraries are shared and supply NexaCommon and the connector at run time.
add_library(vela_component STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/NexaVelaDaemon.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RealmOption.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ConnectorSettings.cpp)
set_target_properties(vela_component PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_compile_features(vela_component PUBLIC cxx_std_17)
target_include_directories(vela_component PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# Link-only: the component compiles against interfaces/ alone and never sees the stand-ins'
# scripting headers.
target_link_libraries(vela_component
  PUBLIC vela_interfaces usServiceComponent Boost::program_options
  INTERFACE $<LINK_ONLY:vela_hostcommon> $<LINK_ONLY:vela_connector>)
vela_build_options(vela_component)
