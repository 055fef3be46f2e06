# The nine-slice collector tests again, with a complete collection on every step and
# with the heap checked after every collection.
foreach(mode STRESS VERIFY)
  string(TOLOWER ${mode} name)
  add_test(NAME draw_gc_${name} COMMAND draw_tests --gtest_filter=NineSliceCollector*)
  set_tests_properties(draw_gc_${name} PROPERTIES LABELS draw ENVIRONMENT "TW_GC_${mode}=1")
endforeach()
