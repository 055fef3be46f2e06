# tw_library(name): the static library of one subsystem folder, from every
# .cpp in it. Headers are included by folder: #include "core/memory_manager.h".
function(tw_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Threads::Threads ZLIB::ZLIB)
endfunction()

# tw_shard(test count COMMAND cmd args...): `test` becomes the first of `count` CTest
# entries (test, test_2 … test_<count>), each running one GoogleTest shard of the same
# command, so that ctest -j spreads a long suite over the cores. Call it once the test's
# own properties are set: the other entries take the same environment, labels, time-out
# and locks.
function(tw_shard test count)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "COMMAND")
  set(copied ENVIRONMENT LABELS TIMEOUT RESOURCE_LOCK)
  foreach(i RANGE 1 ${count})
    set(name ${test})
    if(i GREATER 1)
      set(name ${test}_${i})
      add_test(NAME ${name} COMMAND ${arg_COMMAND})
      foreach(property ${copied})
        get_test_property(${test} ${property} value)
        if(value)
          set_tests_properties(${name} PROPERTIES ${property} "${value}")
        endif()
      endforeach()
    endif()
    math(EXPR index "${i} - 1")
    set_property(TEST ${name} PROPERTY ENVIRONMENT_MODIFICATION
                 GTEST_TOTAL_SHARDS=set:${count} GTEST_SHARD_INDEX=set:${index})
  endforeach()
endfunction()
