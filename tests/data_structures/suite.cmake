# The collector tests of the data structures again, with a complete collection on every
# step and with the heap checked after every collection.
foreach(mode STRESS VERIFY)
  string(TOLOWER ${mode} name)
  add_test(NAME data_structures_gc_${name} COMMAND data_structures_tests --gtest_filter=DSCollector*)
  set_tests_properties(data_structures_gc_${name} PROPERTIES LABELS data_structures ENVIRONMENT "TW_GC_${mode}=1")
endforeach()
