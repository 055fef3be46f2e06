# The game-data writer's suite links the writer library and the image and JSON libraries
# its tests call directly (libpng to decode pages and make fixtures).
find_package(PNG REQUIRED)
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(gamedata_tests PRIVATE tw_gamedata PNG::PNG PkgConfig::JSONC)

# Most of the writer's test files take its namespace whole (using namespace gamedata),
# which in a shared unit would make the runtime's own Shader and EmbeddedImage
# ambiguous in the files after them: this suite compiles one file to a unit.
set_target_properties(gamedata_tests PROPERTIES UNITY_BUILD OFF)
