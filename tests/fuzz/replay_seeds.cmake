# Replays every harness's seeds: its own folder under seeds/ and tests/data.
foreach(harness ${HARNESSES})
  execute_process(
    COMMAND "${HARNESS_DIR}/fuzz_${harness}" "${SEED_DIR}/${harness}" "${DATA_DIR}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "fuzz_${harness}: ${result}\n${output}${errors}")
  endif()
  string(STRIP "${output}" output)
  message(STATUS "fuzz_${harness}: ${output}")
endforeach()
