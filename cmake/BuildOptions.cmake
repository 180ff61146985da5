# The warnings and the sanitizer of this build, set on each target by the room that defines it:
#
#   vela_build_options(<target>...)
#
# Private to the targets, so that nothing reaches a consumer of the installed packages. Every
# compiled target needs them (a sanitizer must see all the code of a program):
# vela_check_build_options(), called once every room is added, fails the configure on a target
# that went without.
set(VELA_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
if(VELA_WERROR)
  list(APPEND VELA_WARNINGS -Werror)
endif()

if(VELA_SANITIZE STREQUAL "address")
  set(VELA_SANITIZER_COMPILE -fsanitize=address,undefined -fno-omit-frame-pointer
                             -fno-sanitize-recover=undefined)
  set(VELA_SANITIZER_LINK -fsanitize=address,undefined)
elseif(VELA_SANITIZE STREQUAL "thread")
  set(VELA_SANITIZER_COMPILE -fsanitize=thread -fno-omit-frame-pointer)
  set(VELA_SANITIZER_LINK -fsanitize=thread)
elseif(NOT VELA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELA_SANITIZE is '${VELA_SANITIZE}': give '', 'address' or 'thread'")
endif()

function(vela_build_options)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${VELA_WARNINGS} ${VELA_SANITIZER_COMPILE})
    # A static library ignores them; what links it has its own.
    target_link_options(${target} PRIVATE ${VELA_SANITIZER_LINK})
    set_target_properties(${target} PROPERTIES VELA_BUILD_OPTIONS ON)
  endforeach()
endfunction()

function(vela_check_build_options)
  set(missing "")
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(done ${target} VELA_BUILD_OPTIONS)
      if(type MATCHES "^(EXECUTABLE|(STATIC|SHARED|MODULE|OBJECT)_LIBRARY)$" AND NOT done)
        list(APPEND missing ${target})
      endif()
    endforeach()
  endwhile()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "No vela_build_options() for: ${missing} (cmake/BuildOptions.cmake)")
  endif()
endfunction()
