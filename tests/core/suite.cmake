# The restart test runs a small program that restarts itself through File_Execute.
add_executable(restart_probe ${CMAKE_CURRENT_LIST_DIR}/restart_probe/restart_probe.cpp)
target_link_libraries(restart_probe PRIVATE tw::runtime)
add_dependencies(core_tests restart_probe)
tw_suite_paths(core_tests RESTART_PROBE $<TARGET_FILE:restart_probe>)

# The collector's, the instances' and the object model's tests again, with a complete collection on
# every step and with the heap checked after every collection.
foreach(mode STRESS VERIFY)
  string(TOLOWER ${mode} name)
  add_test(NAME core_gc_${name} COMMAND core_tests --gtest_filter=GC*:Instance*:ObjectModel*:JS*:Js*)
  set_tests_properties(core_gc_${name} PROPERTIES LABELS core ENVIRONMENT "TW_GC_${mode}=1")
  tw_shard(core_gc_${name} 4 COMMAND core_tests --gtest_filter=GC*:Instance*:ObjectModel*:JS*:Js*)
endforeach()

# The exhausted-heap test asks the sanitizer's allocator for more than it will give:
# it must answer null, as the system allocator does, rather than abort.
set_tests_properties(core PROPERTIES ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1")

# The hash map's out-of-memory tests make calloc answer null (support/failing_calloc.h).
target_sources(core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support/failing_calloc.cpp)
target_link_options(core_tests PRIVATE -Wl,--wrap=calloc)

# The collector's pacing tests give marking a cost on the test's own clock.
tw_hold_clock(core_tests)
