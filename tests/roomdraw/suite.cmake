# The room-drawing suite builds its fixture game with the game-data writer and loads it
# through the runner suite's loaded-game fixture (which reads JSON with json-c).
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_sources(roomdraw_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fixture_code/fixture_code.cpp)
target_include_directories(roomdraw_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(roomdraw_tests PRIVATE tw_gamedata PkgConfig::JSONC)

# The runner with the fixture game's compiled code linked in, for the screen tests.
add_executable(roomdraw_runner ${PROJECT_SOURCE_DIR}/src/platform/main.cpp
               ${CMAKE_CURRENT_LIST_DIR}/fixture_code/fixture_code.cpp
               ${CMAKE_CURRENT_LIST_DIR}/fixture_code/init_llvm.cpp)
target_include_directories(roomdraw_runner PRIVATE ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(roomdraw_runner PRIVATE tw::runtime)
