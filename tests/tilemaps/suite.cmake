# The tilemap suite loads tilesets from files made by the game-data writer, through the
# runner suite's loaded-game fixture (which reads JSON with json-c).
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(tilemaps_tests PRIVATE tw_gamedata PkgConfig::JSONC)
