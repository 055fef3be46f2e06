# The path chunk is also read from whole game files made with the game-data writer.
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(world_tests PRIVATE tw_gamedata PkgConfig::JSONC)
