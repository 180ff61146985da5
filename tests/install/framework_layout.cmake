# One build folder SCRATCH of the tree SOURCE_DIR configured again and again, as a developer
# does: first for the default prefix, then for /usr (the Debian package), then with a choice of
# their own. Each configure must put our CppMicroServices package where its prefix and
# VELA_CPPMICROSERVICES_PRIVATE say, whatever the configures before it cached, and the Debian
# package's check must refuse a build whose package is in the public folders. Nothing is built:
# the generated install scripts say where each file goes.
foreach(variable SOURCE_DIR SCRATCH GENERATOR C_COMPILER CXX_COMPILER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "framework_layout.cmake: -D${variable}=... is missing")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})

# <cache arguments, comma-separated>|<where the package goes: private or public>|<DEB check:
# accepts, refuses or - where the prefix alone refuses it>
set(configures
  "-DCMAKE_INSTALL_PREFIX=/usr/local|public|-"
  "-DCMAKE_INSTALL_PREFIX=/usr|private|accepts"
  "-DCMAKE_INSTALL_PREFIX=/opt/nexarcfvela|public|-"
  "-DCMAKE_INSTALL_PREFIX=/usr|private|accepts"
  "-DVELA_CPPMICROSERVICES_PRIVATE=OFF|public|refuses"
  "-DCMAKE_INSTALL_PREFIX=/opt/nexarcfvela,-DVELA_CPPMICROSERVICES_PRIVATE=ON|private|-"
  "-DVELA_CPPMICROSERVICES_PRIVATE=AUTO|public|-"
  "-DCMAKE_INSTALL_PREFIX=/usr|private|accepts")

# Where an install script puts the file whose name matches <pattern>, relative to the prefix.
function(installed_folder script pattern out)
  file(STRINGS ${script} lines REGEX "file\\(INSTALL DESTINATION .*${pattern}")
  list(GET lines 0 line)
  if(NOT line MATCHES "DESTINATION \"\\\${CMAKE_INSTALL_PREFIX}/([^\"]*)\"")
    message(FATAL_ERROR "${script}: no install of ${pattern}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

set(faults "")
set(step 0)
foreach(row IN LISTS configures)
  math(EXPR step "${step} + 1")
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 arguments)
  list(GET fields 1 layout)
  list(GET fields 2 deb)
  string(REPLACE "," ";" arguments "${arguments}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
            -DCMAKE_BUILD_TYPE=Release -DVELA_BUILD_TESTS=OFF -DVELA_BUILD_BENCH=OFF ${arguments}
    RESULT_VARIABLE configured OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configure ${step} (${arguments}) failed:\n${said}")
  endif()
  set(context "configure ${step} (${arguments})")

  installed_folder(${SCRATCH}/framework/cmake_install.cmake "/libCppMicroServices\\.so\\." libdir)
  installed_folder(${SCRATCH}/framework/cmake_install.cmake "TYPE DIRECTORY" includedir)
  installed_folder(${SCRATCH}/cmake_install.cmake "/CppMicroServicesTargets\\.cmake\"" cmakedir)
  if(layout STREQUAL "private")
    set(expected_libdir "^lib(/[^/]+)?/nexarcfvela$")
    set(expected_includedir "^include/nexarcfvela/cppmicroservices3$")
    set(expected_cmakedir "^lib(/[^/]+)?/nexarcfvela/cmake/cppmicroservices3$")
  else()
    set(expected_libdir "^lib(/[^/]+)?$")
    set(expected_includedir "^include/cppmicroservices3$")
    set(expected_cmakedir "^share/cppmicroservices3/cmake$")
  endif()
  if(NOT libdir MATCHES "${expected_libdir}" OR NOT includedir MATCHES "${expected_includedir}"
     OR NOT cmakedir MATCHES "${expected_cmakedir}")
    list(APPEND faults "${context}: the package goes to ${libdir}, ${includedir} and "
                       "${cmakedir}, not the ${layout} folders")
  endif()

  if(NOT deb STREQUAL "-")
    execute_process(
      COMMAND ${CMAKE_COMMAND} -DCPACK_GENERATOR=DEB -P ${SCRATCH}/install/PackageChecks.cmake
      RESULT_VARIABLE checked OUTPUT_QUIET ERROR_QUIET)
    if(deb STREQUAL "accepts" AND NOT checked EQUAL 0)
      list(APPEND faults "${context}: the Debian package's check refuses the build")
    elseif(deb STREQUAL "refuses" AND checked EQUAL 0)
      list(APPEND faults "${context}: the Debian package's check accepts a public package")
    endif()
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "our CppMicroServices package across configures of ${SCRATCH}:\n  ${text}")
endif()
message(STATUS "${step} configures of ${SCRATCH}, the package where each asked for it")
