# The instance query benchmark builds its object types with the runner tests' helpers.
target_include_directories(bench_instance_queries PRIVATE ${PROJECT_SOURCE_DIR}/tests)
