# tw_library(name): the static library of one subsystem folder, from every
# .cpp in it. Headers are included by folder: #include "core/memory_manager.h".
function(tw_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Threads::Threads ZLIB::ZLIB)
endfunction()

# GCC 12 with the optimiser on warns inside libstdc++'s string and vector code that
# test helpers inline (std::string operator+, vector::insert and resize of a few
# bytes): known false positives of that compiler, fixed in GCC 13. Test and tool
# targets built in an optimised configuration turn those four off.
function(tw_quiet_libstdcxx_false_positives target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread>)
  endif()
endfunction()
