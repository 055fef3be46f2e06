# The platform's suite builds game files with the game-data writer, draws through
# OpenGL (libepoxy) and runs the runner's executable for the cases without a display,
# and the room-drawing fixture's runner (tests/roomdraw) on a private X screen.
target_link_libraries(platform_tests PRIVATE tw_gamedata)
add_dependencies(platform_tests pelmont roomdraw_runner)
tw_suite_paths(platform_tests TW_RUNNER_EXE $<TARGET_FILE:pelmont>
               TW_ROOMDRAW_RUNNER_EXE $<TARGET_FILE:roomdraw_runner>)

# The shell runs once per process: the keyboard and mouse run on X gets a run of its own,
# and so do the suites that draw on SDL's offscreen driver (once SDL's video is up in a
# process it keeps its driver, and the shell's run needs X).
set(offscreen_gl_suites "VideoPlayback.*:MessageWindow.*:GLViewPNG.*:RunnerInterfaceSprites.*:DownloadPanels.*:FilePanel.*")
# The cases that start a runner on a private X screen take 20-40 s each: one to an
# entry, so that no shard of the rest gets two of them.
set(runner_on_x_suites "RoomOnX.*:GuiHitOnX.*:DownloadPanelsOnX.*")
set_tests_properties(platform PROPERTIES ENVIRONMENT
                     "GTEST_FILTER=-InputOnX.*:WindowPointerOnX.*:${offscreen_gl_suites}:${runner_on_x_suites}")
add_test(NAME platform_runner_on_x COMMAND platform_tests --gtest_filter=${runner_on_x_suites})
set_tests_properties(platform_runner_on_x PROPERTIES LABELS platform COST 200)
tw_shard(platform_runner_on_x 4 COMMAND platform_tests --gtest_filter=${runner_on_x_suites})
add_test(NAME platform_input_on_x COMMAND platform_tests --gtest_filter=InputOnX.*)
set_tests_properties(platform_input_on_x PROPERTIES LABELS platform)
add_test(NAME platform_pointer_on_x COMMAND platform_tests --gtest_filter=WindowPointerOnX.*)
set_tests_properties(platform_pointer_on_x PROPERTIES LABELS platform)
add_test(NAME platform_offscreen_gl COMMAND platform_tests --gtest_filter=${offscreen_gl_suites})
set_tests_properties(platform_offscreen_gl PROPERTIES LABELS platform)

# The runner with the GUI hit fixture game's compiled code linked in, for the GUI test on X.
add_executable(gui_hit_runner ${PROJECT_SOURCE_DIR}/src/platform/main.cpp
               ${CMAKE_CURRENT_LIST_DIR}/gui_fixture/gui_fixture_code.cpp
               ${CMAKE_CURRENT_LIST_DIR}/gui_fixture/init_llvm.cpp)
target_include_directories(gui_hit_runner PRIVATE ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(gui_hit_runner PRIVATE tw::runtime)
add_dependencies(platform_tests gui_hit_runner)
tw_suite_paths(platform_tests TW_GUI_HIT_RUNNER_EXE $<TARGET_FILE:gui_hit_runner>)

# The shell's splash states are timed on a held clock, the shell's own included.
tw_hold_clock(platform_tests STEADY_CLOCK)
