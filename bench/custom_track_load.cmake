# The game booted in-process on the data file the build makes.
target_link_libraries(bench_custom_track_load PRIVATE tw_game)
target_include_directories(bench_custom_track_load PRIVATE ${PROJECT_SOURCE_DIR}/game)
add_dependencies(bench_custom_track_load runner_resources)
tw_paths(bench_custom_track_load bench_paths.h TW_GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios)
