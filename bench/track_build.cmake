# The track build runs the game's own code on the built data file.
target_link_libraries(bench_track_build PRIVATE tw_game)
add_dependencies(bench_track_build runner_resources)
tw_paths(bench_track_build bench_paths.h TW_GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios)
# The same plain build in Lua, under LuaJIT.
target_link_libraries(bench_track_build PRIVATE PkgConfig::LUAJIT)
