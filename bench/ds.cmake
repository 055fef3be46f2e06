# The data-structure benchmark compares with absl::flat_hash_map.
find_package(absl REQUIRED)
target_link_libraries(bench_ds PRIVATE absl::flat_hash_map)
