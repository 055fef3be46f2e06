# The struct form's JSON is checked with json-c itself.
include(FindPkgConfig)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(ui_tests PRIVATE PkgConfig::JSONC)
