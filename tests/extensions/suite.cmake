# A small native module the extension tests load: exported functions of each call form
# (reals and texts, 0 to 16 arguments, the built-in convention), the runner interface
# initialiser, init and final functions and the callback hooks. It is built into a
# folder of its own, which the tests make the game-files area.
add_library(twsample SHARED ${CMAKE_CURRENT_LIST_DIR}/library/sample_extension.cpp)
target_include_directories(twsample PRIVATE ${PROJECT_SOURCE_DIR}/src)
set_target_properties(twsample PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/extension_library)
add_dependencies(extensions_tests twsample)
tw_suite_paths(extensions_tests TW_EXTENSION_LIBRARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/extension_library
               TW_EXTENSION_SEEDS ${PROJECT_SOURCE_DIR}/fuzz/corpus/extension_chunk)
target_link_libraries(extensions_tests PRIVATE tw_gamedata)
