# The runner's suite reads its expected tables with json-c and builds game files with the
# game-data writer library.
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(runner_tests PRIVATE tw_gamedata PkgConfig::JSONC)

# The game_change test restarts a small program through the built-in.
add_executable(game_change_probe ${CMAKE_CURRENT_LIST_DIR}/game_change_probe/game_change_probe.cpp)
target_link_libraries(game_change_probe PRIVATE tw::runtime)
add_dependencies(runner_tests game_change_probe)
tw_suite_paths(runner_tests GAME_CHANGE_PROBE $<TARGET_FILE:game_change_probe>)
