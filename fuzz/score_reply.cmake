# The game's own code, booted on the data file the build makes.
target_link_libraries(${harness} PRIVATE tw_game)
target_include_directories(${harness} PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/tests)
add_dependencies(${harness} runner_resources)
target_compile_definitions(${harness} PRIVATE GAME_DATA_FILE="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios")
target_compile_definitions(${harness} PRIVATE TW_FUZZ_TIME_ALLOWANCE_MS=3000)
