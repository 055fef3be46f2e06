# The game's own code, booted on the data file the build makes.
target_link_libraries(${harness} PRIVATE tw_game)
target_include_directories(${harness} PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/tests)
add_dependencies(${harness} runner_resources)
target_compile_definitions(${harness} PRIVATE GAME_DATA_FILE="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios")
target_compile_definitions(${harness} PRIVATE TW_FUZZ_TIME_ALLOWANCE_MS=3000)
# A reply that is no JSON raises a script error inside the game's reader, and makes an
# error struct each time: twenty thousand of them in a row must leave nothing behind
# (the entry point's check of what inputs keep fails the run otherwise).
if(NOT TW_FUZZ)
  add_test(NAME fuzz_score_reply_kept COMMAND ${harness} score_reply --repeat 20000
           ${CMAKE_CURRENT_SOURCE_DIR}/corpus/score_reply/not_json.txt)
  set_tests_properties(fuzz_score_reply_kept PROPERTIES LABELS fuzz)
endif()
