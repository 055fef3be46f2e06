# The platform's suite builds game files with the game-data writer, draws through
# OpenGL (libepoxy) and runs the runner's executable for the cases without a display.
target_link_libraries(platform_tests PRIVATE tw_gamedata)
add_dependencies(platform_tests pelmont)
target_compile_definitions(platform_tests PRIVATE TW_RUNNER_EXE="$<TARGET_FILE:pelmont>")
