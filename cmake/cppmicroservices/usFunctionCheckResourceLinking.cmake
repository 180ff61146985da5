# usFunctionCheckResourceLinking()
#
# Caches, once per build folder, what usFunctionEmbedResources and usFunctionGetResourceSource go
# by:
#   US_RESOURCE_LINKING_AVAILABLE     0: this framework finds a bundle's archive at the end of its
#                                     file only, not in a linked section, so LINK mode is not
#                                     offered and falls back to APPEND
#   US_DEFAULT_RESOURCE_MODE          APPEND, the archive at the end of the file
#   US_RESOURCE_SOURCE_SUFFIX_LINK    .o, the object that LINK mode would make
#   US_RESOURCE_SOURCE_SUFFIX_APPEND  .cpp, the source of APPEND mode
#   US_RESOURCE_SOURCE_SUFFIX         the suffix of the default mode
function(usFunctionCheckResourceLinking)
  if(DEFINED US_RESOURCE_LINKING_AVAILABLE)
    return()
  endif()
  message("Checking for CppMicroServices resource linking capability...no")
  set(US_RESOURCE_LINKING_AVAILABLE 0 CACHE INTERNAL "CppMicroServices resource linking" FORCE)
  set(US_DEFAULT_RESOURCE_MODE APPEND CACHE INTERNAL
      "CppMicroServices default resource mode" FORCE)
  set(US_RESOURCE_SOURCE_SUFFIX_LINK .o CACHE INTERNAL
      "CppMicroServices resource source suffix (link)" FORCE)
  set(US_RESOURCE_SOURCE_SUFFIX_APPEND .cpp CACHE INTERNAL
      "CppMicroServices resource source suffix (append)" FORCE)
  set(US_RESOURCE_SOURCE_SUFFIX .cpp CACHE INTERNAL
      "CppMicroServices resource source suffix" FORCE)
endfunction()
