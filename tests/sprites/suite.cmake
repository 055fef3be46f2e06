# The round trip of sprites through the game-data writer and the loader.
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(sprites_tests PRIVATE tw_gamedata PkgConfig::JSONC)
