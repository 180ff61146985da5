# What a project needs to write bundles for CppMicroServices, beside the package's targets: the
# templates and tools that the functions use, and the functions themselves. The package config
# includes it, and so does our own build tree, from the source folder.
#
#   US_BUNDLE_INIT_TEMPLATE             BundleInit.cpp, for usFunctionGenerateBundleInit
#   US_CMAKE_RESOURCE_DEPENDENCIES_CPP  CMakeResourceDependencies.cpp, for usFunctionEmbedResources
#   US_RESOURCE_RC_TEMPLATE             the Windows resource script template (not installed: it
#                                       is used only when linking resources on Windows)
#   US_RCC_EXECUTABLE_TARGET            usResourceCompiler, the target of usResourceCompiler3
#   usFunctionGenerateBundleInit, usFunctionGetResourceSource, usFunctionAddResources,
#   usFunctionEmbedResources, usFunctionCheckCompilerFlags, usFunctionCheckResourceLinking
#   and the cache variables of usFunctionCheckResourceLinking.
include_guard(DIRECTORY)

set(US_BUNDLE_INIT_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/BundleInit.cpp")
set(US_CMAKE_RESOURCE_DEPENDENCIES_CPP "${CMAKE_CURRENT_LIST_DIR}/CMakeResourceDependencies.cpp")
set(US_RESOURCE_RC_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/cppmicroservices_resources.rc.in")

# The package's targets file imports the tool; a project that includes this file alone finds it
# in the package's bin folder.
set(US_RCC_EXECUTABLE_TARGET usResourceCompiler)
if(NOT TARGET usResourceCompiler)
  get_filename_component(_us_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  find_program(_us_rcc_program NAMES usResourceCompiler3 HINTS "${_us_prefix}/bin"
               NO_DEFAULT_PATH NO_CACHE)
  if(_us_rcc_program)
    add_executable(usResourceCompiler IMPORTED GLOBAL)
    set_target_properties(usResourceCompiler PROPERTIES IMPORTED_LOCATION "${_us_rcc_program}")
  else()
    message(WARNING "CppMicroServices: no usResourceCompiler3 in ${_us_prefix}/bin: "
                    "usFunctionAddResources and usFunctionEmbedResources cannot run")
  endif()
  unset(_us_rcc_program)
  unset(_us_prefix)
endif()

foreach(_us_function GenerateBundleInit GetResourceSource AddResources EmbedResources
                     CheckCompilerFlags CheckResourceLinking)
  include("${CMAKE_CURRENT_LIST_DIR}/usFunction${_us_function}.cmake")
endforeach()
unset(_us_function)

usFunctionCheckResourceLinking()
