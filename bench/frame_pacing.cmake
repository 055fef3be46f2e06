target_include_directories(bench_frame_pacing PRIVATE ${PROJECT_SOURCE_DIR}/tests)
