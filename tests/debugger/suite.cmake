# The debugger link's suite boots the game's own code on the data file the build makes,
# then drives the link from a Python debugger over loopback.
target_link_libraries(debugger_tests PRIVATE tw_game)
add_dependencies(debugger_tests runner_resources pelmont)
tw_suite_paths(debugger_tests GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios)
# The announcement's half-second beat is counted on a held clock.
tw_hold_clock(debugger_tests)
