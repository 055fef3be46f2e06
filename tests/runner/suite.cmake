# The runner's suite reads its expected tables with json-c and builds game files with the
# game-data writer library.
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(runner_tests PRIVATE tw_gamedata PkgConfig::JSONC)
