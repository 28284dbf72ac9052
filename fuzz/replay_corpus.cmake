# Writes the fuzzer's starting corpus of the stage STAGE and runs the fuzz target's checks over every file of
# it.
file(REMOVE_RECURSE "${CORPUS}")
execute_process(COMMAND "${GENERATOR}" "${CORPUS}" "${STAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_corpus failed: ${result}")
endif()
execute_process(COMMAND "${REPLAY}" "${CORPUS}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fuzz target failed on its starting corpus: ${result}")
endif()
