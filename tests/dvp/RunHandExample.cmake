# The hand-written example as an engineer uses it, run by ctest: the listing written as a DVP
# program by plc-dvp and loaded by plc-load, each run against its test script, both to the same
# code; and plc-dvp's own answers to a listing it cannot write and to wrong usage.
# -D: PLC_DVP, PLC_LOAD, PLC_RUN, LISTING, SCRIPT, WORK, MODE (example | tool).

function(run expected_status)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${ARGN}\nexit status ${status}, not ${expected_status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(require_file_equal a b)
  file(READ "${a}" first HEX)
  file(READ "${b}" second HEX)
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "${a} and ${b} differ")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/dvp")
get_filename_component(name "${LISTING}" NAME_WE)

if(MODE STREQUAL "example")
  file(COPY "${LISTING}" DESTINATION "${WORK}")
  set(listing "${WORK}/${name}.melsec")

  run(0 "${PLC_DVP}" "${listing}" -o "${WORK}/dvp/${name}.dvp")
  run(0 "${PLC_RUN}" --script "${SCRIPT}" "${WORK}/dvp/${name}.dvp")
  message(STATUS "the DVP program plc-dvp wrote: ${out}")

  run(0 "${PLC_LOAD}" "${listing}")
  require_file_equal("${listing}" "${LISTING}")  # a load never writes the listing
  run(0 "${PLC_RUN}" --script "${SCRIPT}" "${WORK}/${name}.vmc")
  message(STATUS "the code file a load of the listing wrote: ${out}")

  run(0 "${PLC_LOAD}" "${WORK}/dvp/${name}.dvp")
  require_file_equal("${WORK}/dvp/${name}.vmc" "${WORK}/${name}.vmc")
elseif(MODE STREQUAL "tool")
  file(WRITE "${WORK}/bad.melsec" "ld x0\n\n  foo y1\nout y0\n")
  run(1 "${PLC_DVP}" "${WORK}/bad.melsec")
  if(NOT err MATCHES "bad\\.melsec:3: 'foo' is no instruction of a DVP program\nplc-dvp: nothing written\n$")
    message(FATAL_ERROR "plc-dvp's answer to an unknown instruction:\n${err}")
  endif()
  if(EXISTS "${WORK}/bad.dvp")
    message(FATAL_ERROR "plc-dvp wrote a program of a listing it refused")
  endif()

  run(1 "${PLC_DVP}" "${WORK}/missing.melsec")
  if(NOT err MATCHES "missing\\.melsec: no such file\n$")
    message(FATAL_ERROR "plc-dvp's answer to a missing listing:\n${err}")
  endif()

  run(2 "${PLC_DVP}")
  run(2 "${PLC_DVP}" "${WORK}/bad.melsec" -o)
  if(NOT err STREQUAL "plc-dvp: -o needs a file name; try 'plc-dvp --help'\n")
    message(FATAL_ERROR "plc-dvp's answer to -o without a name:\n${err}")
  endif()
  run(0 "${PLC_DVP}" --help)
  if(NOT out MATCHES "^usage: plc-dvp LISTING")
    message(FATAL_ERROR "plc-dvp --help:\n${out}")
  endif()

  # Written beside the listing by default, under the listing's name with the extension .dvp.
  file(WRITE "${WORK}/good.MELSEC" "LD X0\r\nOUT Y0\r\n")
  run(0 "${PLC_DVP}" "${WORK}/good.MELSEC")
  if(NOT EXISTS "${WORK}/good.dvp")
    message(FATAL_ERROR "plc-dvp wrote no good.dvp")
  endif()
else()
  message(FATAL_ERROR "MODE must be example or tool")
endif()
