# The game-data writer's suite links the writer library and the image and JSON libraries
# its tests call directly (libpng to decode pages and make fixtures).
find_package(PNG REQUIRED)
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(gamedata_tests PRIVATE tw_gamedata PNG::PNG PkgConfig::JSONC)
