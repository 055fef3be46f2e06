# The room-drawing suite builds its fixture game with the game-data writer and loads it
# through the runner suite's loaded-game fixture (which reads JSON with json-c).
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(roomdraw_tests PRIVATE tw_gamedata PkgConfig::JSONC)
