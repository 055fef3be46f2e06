# The traffic step runs the game's own code on the built data file.
target_link_libraries(bench_traffic_step PRIVATE tw_game)
add_dependencies(bench_traffic_step runner_resources)
tw_paths(bench_traffic_step bench_paths.h TW_GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios)
# The same traffic step in Lua, under LuaJIT.
target_link_libraries(bench_traffic_step PRIVATE PkgConfig::LUAJIT)
