# The callbacks and their arguments again, with a complete collection on every step
# and with the heap checked after every collection.
foreach(mode STRESS VERIFY)
  string(TOLOWER ${mode} name)
  add_test(NAME sequence_gc_${name} COMMAND sequence_tests --gtest_filter=TimeSources.Callbacks*:TimeSources.Destroying*)
  set_tests_properties(sequence_gc_${name} PROPERTIES LABELS sequence ENVIRONMENT "TW_GC_${mode}=1")
endforeach()

# Loading, playing, events and properties of sequences again, with a complete
# collection on every step and with the heap checked after every collection (the
# collector-off cases have no collected heap to check).
foreach(mode STRESS VERIFY)
  string(TOLOWER ${mode} name)
  add_test(NAME sequence_objects_gc_${name} COMMAND sequence_tests
           --gtest_filter=Collector/SequenceChunks.*:SequencePlayer.*:SequenceEvents.*:SequenceProperties.*:InstanceTracks.*:AudioTracks.*:SpriteSequences.*:Collector/SpriteSequenceRelease.*:ParticleTracks.*-*/Off)
  set_tests_properties(sequence_objects_gc_${name} PROPERTIES LABELS sequence ENVIRONMENT "TW_GC_${mode}=1")
endforeach()
