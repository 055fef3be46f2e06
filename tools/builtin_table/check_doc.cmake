# Fails when DOC differs from what TOOL prints, and says how to bring it up to date.
execute_process(COMMAND ${TOOL} OUTPUT_VARIABLE printed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed: ${status}")
endif()
file(READ ${DOC} committed)
if(NOT printed STREQUAL committed)
  message(FATAL_ERROR "${DOC} differs from what the runtime registers; bring it up to date with\n"
                      "  ${TOOL} ${DOC}")
endif()
