# Installs the build tree BUILD_DIR (configuration CONFIG) into PREFIX, as a product team would:
# cmake --install, nothing else. SCRATCH, which holds the prefix and the consumer's build, is
# emptied first, so that every run starts from nothing.
foreach(variable BUILD_DIR CONFIG SCRATCH PREFIX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "install_tree.cmake: -D${variable}=... is missing")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --config ${CONFIG}
  COMMAND_ERROR_IS_FATAL ANY)
