# Writing the settings file: the booted game's save_store, with the game's code, the data
# file the build makes and the tests' boot helper.
target_link_libraries(bench_save_store PRIVATE tw_game)
add_dependencies(bench_save_store runner_resources)
target_include_directories(bench_save_store PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/game)
tw_paths(bench_save_store bench_paths.h TW_GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios)
