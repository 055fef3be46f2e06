# The HUD's frame runs the game's own code on the built data file; it records the frame's
# drawing calls with the HUD tests' recorder.
target_link_libraries(bench_hud_frame PRIVATE tw_game)
add_dependencies(bench_hud_frame runner_resources)
target_include_directories(bench_hud_frame PRIVATE ${PROJECT_SOURCE_DIR}/tests/game)
tw_paths(bench_hud_frame bench_paths.h TW_GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios)
