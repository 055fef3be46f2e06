# The variable access, call, with-iteration, exception, compiled game, interpreter and
# function object and error object tests again, with a complete collection on every step
# and with the heap checked after every collection.
foreach(mode STRESS VERIFY)
  string(TOLOWER ${mode} name)
  add_test(NAME script_gc_${name} COMMAND script_tests --gtest_filter=Variable*:GlobalBuiltIns*:InstanceBuiltIns*:CallEntry*:WithIterator*:ScriptException*:CompiledGame*:Interpreter*:JS*)
  set_tests_properties(script_gc_${name} PROPERTIES LABELS script ENVIRONMENT "TW_GC_${mode}=1")
endforeach()
