# Lists the module's defined dynamic symbols with binutils' nm and requires exactly the three
# entry points, each a global function ("T").
# Usage: cmake -DNM=<nm> -DMODULE=<module> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${MODULE} failed (${status}): ${errors}")
endif()

set(expected
  "T DeleteInstance_nexa_rcf_vela_NexaVelaDaemon"
  "T NewInstance_nexa_rcf_vela_NexaVelaDaemon"
  "T _us_set_bundle_context_instance_com_tarvex_nexarcfvela")
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  # "<address> <kind> <name>"; drop the address.
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    list(APPEND found "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
  endif()
endforeach()
list(SORT found)
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " found_text "${found}")
  string(REPLACE ";" "\n  " expected_text "${expected}")
  message(FATAL_ERROR "defined dynamic symbols of ${MODULE}:\n  ${found_text}\nexpected exactly:\n  ${expected_text}")
endif()
message(STATUS "${MODULE}: exactly the three entry points are exported")
