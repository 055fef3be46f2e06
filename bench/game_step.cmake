# The step benchmark builds its object types with the runner tests' helpers.
target_include_directories(bench_game_step PRIVATE ${PROJECT_SOURCE_DIR}/tests)
