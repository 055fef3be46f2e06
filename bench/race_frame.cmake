# One race frame runs the game's own code on the built data file, drawn through the
# runner's GL device.
target_link_libraries(bench_race_frame PRIVATE tw_game)
add_dependencies(bench_race_frame runner_resources)
tw_paths(bench_race_frame bench_paths.h TW_GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios)
