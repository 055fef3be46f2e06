target_sources(${harness} PRIVATE ${PROJECT_SOURCE_DIR}/tests/replay/replay_keys.cpp)
target_include_directories(${harness} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
