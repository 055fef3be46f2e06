# The resource built-ins run over a small game file made with the game-data writer.
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(gpubuiltins_tests PRIVATE tw_gamedata PkgConfig::JSONC)
