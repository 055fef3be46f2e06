# The overlay's suite draws offscreen in-process, and runs the shell on a private X
# server for the xdotool cases: those get a test run of their own (one shell per
# process, and SDL keeps the video driver it first took).
target_link_libraries(debug_overlay_tests PRIVATE tw_gamedata)
set_tests_properties(debug_overlay PROPERTIES ENVIRONMENT "GTEST_FILTER=-OverlayOnX.*")
add_test(NAME debug_overlay_on_x COMMAND debug_overlay_tests --gtest_filter=OverlayOnX.*)
set_tests_properties(debug_overlay_on_x PROPERTIES LABELS debug_overlay)
