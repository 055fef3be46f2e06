# One road frame runs the game's own code on the built data file; it records the frame's
# drawing calls with the road tests' recorder.
target_link_libraries(bench_road_frame PRIVATE tw_game)
add_dependencies(bench_road_frame runner_resources)
target_include_directories(bench_road_frame PRIVATE ${PROJECT_SOURCE_DIR}/tests/game)
tw_paths(bench_road_frame bench_paths.h TW_GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios)
# The same vertex writes in Lua, under LuaJIT.
target_link_libraries(bench_road_frame PRIVATE PkgConfig::LUAJIT)
