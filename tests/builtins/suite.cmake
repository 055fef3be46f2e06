# The built-ins that make arrays, structs and methods, and cameras that hold methods,
# again with a complete collection on every step and with the heap checked after
# every collection.
foreach(mode STRESS VERIFY)
  string(TOLOWER ${mode} name)
  add_test(NAME builtins_gc_${name} COMMAND builtins_tests --gtest_filter=Array*:Type*:StringTemplates*:Variable*:Clone*:CameraScripts*)
  set_tests_properties(builtins_gc_${name} PROPERTIES LABELS builtins ENVIRONMENT "TW_GC_${mode}=1")
endforeach()

# The texture-streaming tests build a small game file with the game-data writer.
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(builtins_tests PRIVATE tw_gamedata PkgConfig::JSONC)
