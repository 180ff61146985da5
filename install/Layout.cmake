# Where the installed tree puts each file, relative to the prefix, and the relative paths by
# which the installed files find each other wherever the prefix is (a RUNPATH relative to
# $ORIGIN, the host's lookup of the module). Included before the rooms, which read it.
include(GNUInstallDirs)

# The module and the stand-ins have no versioned SONAME and no users outside this package, so
# they live in a private folder, not the public library folder.
set(VELA_INSTALL_PRIVATEDIR ${CMAKE_INSTALL_LIBDIR}/${PROJECT_NAME})
set(VELA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/${PROJECT_NAME})
set(VELA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME})
set(VELA_BUNDLE_FILE_NAME libtxnexarcfvela${CMAKE_SHARED_MODULE_SUFFIX})

# From the executables' folder and from the private folder to the private and the public
# library folders (a framework package installs its libraries in the public one).
file(RELATIVE_PATH VELA_BINDIR_TO_PRIVATEDIR
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/${PROJECT_NAME})
file(RELATIVE_PATH VELA_BINDIR_TO_LIBDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH VELA_PRIVATEDIR_TO_LIBDIR
  ${CMAKE_INSTALL_FULL_LIBDIR}/${PROJECT_NAME} ${CMAKE_INSTALL_FULL_LIBDIR})
string(REGEX REPLACE "/$" "" VELA_PRIVATEDIR_TO_LIBDIR "${VELA_PRIVATEDIR_TO_LIBDIR}")

# The RUNPATHs: executables look in both library folders, libraries beside themselves and in
# the public folder.
set(VELA_EXECUTABLE_RUNPATH "$ORIGIN/${VELA_BINDIR_TO_PRIVATEDIR};$ORIGIN/${VELA_BINDIR_TO_LIBDIR}")
set(VELA_LIBRARY_RUNPATH "$ORIGIN;$ORIGIN/${VELA_PRIVATEDIR_TO_LIBDIR}")

# The installed stand-ins and host, called by the room that defines each: installed with their
# RUNPATH relative to $ORIGIN, so that the tree runs from any prefix without LD_LIBRARY_PATH.
# INSTALL_RPATH_USE_LINK_PATH adds the folder of a framework installed outside the system's
# library folders (VELA_USE_SYSTEM_CPPMICROSERVICES), never a folder of the build tree.
#
#   vela_install_private_library(<target>)     into the private folder
#   vela_install_executable(<target>)          into the executables' folder
function(vela_install_private_library target)
  set_target_properties(${target} PROPERTIES
    INSTALL_RPATH "${VELA_LIBRARY_RUNPATH}"
    INSTALL_RPATH_USE_LINK_PATH ON)
  install(TARGETS ${target} LIBRARY DESTINATION ${VELA_INSTALL_PRIVATEDIR} COMPONENT Runtime)
endfunction()

function(vela_install_executable target)
  set_target_properties(${target} PROPERTIES
    INSTALL_RPATH "${VELA_EXECUTABLE_RUNPATH}"
    INSTALL_RPATH_USE_LINK_PATH ON)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endfunction()
