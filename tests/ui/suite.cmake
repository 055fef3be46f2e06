# The struct form's JSON is checked with json-c itself.
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(ui_tests PRIVATE PkgConfig::JSONC)

# The flex-panel built-ins and UI layers make structs and arrays: again with a
# complete collection on every step and with the heap checked after every collection.
foreach(mode STRESS VERIFY)
  string(TOLOWER ${mode} name)
  add_test(NAME ui_gc_${name} COMMAND ui_tests --gtest_filter=FlexPanel*:UILayers.*:UILayerRooms.*)
  set_tests_properties(ui_gc_${name} PROPERTIES LABELS ui ENVIRONMENT "TW_GC_${mode}=1")
endforeach()
