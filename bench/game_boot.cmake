# The game's boot: the runner with the game's code, the data file the build makes, and the
# game-data writer for the empty file it is measured against.
target_link_libraries(bench_game_boot PRIVATE tw_game tw_gamedata)
add_dependencies(bench_game_boot runner_resources)
tw_paths(bench_game_boot bench_paths.h TW_GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios)
