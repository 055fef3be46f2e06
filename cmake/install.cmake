# What `cmake --install` puts under its prefix.
#
# The game: the runner keeps the layout it has in the build folder, its data folder
# beside it and the gamepad helper in Frameworks/ beside its folder, under
# lib/pelmont/; bin/pelmont links to it. The desktop entry, the icons drawn from the
# game's art and the AppStream metainfo go where desktops look for them.
#
# The kit: the runtime's libraries and headers, the runner's entry point, the game-data
# writer and a CMake package (find_package(Pelmont)) that gives them as Pelmont::runtime
# and Pelmont::gamedata, with pelmont_add_game() to link a runner for a game's own code,
# and the helpers of support/ that a game's code is written with.
set(tw_pkg_dir lib/pelmont)
set(tw_app_id org.pelmont.Pelmont)

install(TARGETS pelmont gamedata RUNTIME DESTINATION ${tw_pkg_dir}/bin)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/splash.png
        DESTINATION ${tw_pkg_dir}/bin/data)
install(TARGETS QuenforGamepad LIBRARY DESTINATION ${tw_pkg_dir}/Frameworks)
install(CODE [[
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(CREATE_LINK ../lib/pelmont/bin/pelmont "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/pelmont" SYMBOLIC)
]])

# Desktop integration.
set(tw_icon_dir ${CMAKE_BINARY_DIR}/assets/desktop)
set(tw_icon_sizes 256 128 64 48 32 16)
set(tw_icons)
foreach(size ${tw_icon_sizes})
  list(APPEND tw_icons ${tw_icon_dir}/icon_${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${tw_icons}
  COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/assets/desktop/make_icons.py
          ${CMAKE_BINARY_DIR}/assets/game/sprites ${tw_icon_dir}
  DEPENDS ${PROJECT_SOURCE_DIR}/assets/desktop/make_icons.py game_assets ${CMAKE_BINARY_DIR}/assets/game/assets.json
  COMMENT "Drawing the desktop icons"
  VERBATIM)
add_custom_target(desktop_icons ALL DEPENDS ${tw_icons})
foreach(size ${tw_icon_sizes})
  install(FILES ${tw_icon_dir}/icon_${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME ${tw_app_id}.png)
endforeach()
install(FILES assets/desktop/${tw_app_id}.desktop DESTINATION share/applications)
install(FILES assets/desktop/${tw_app_id}.metainfo.xml DESTINATION share/metainfo)

# The kit.
install(TARGETS ${TW_RUNTIME_LIBRARIES} ARCHIVE DESTINATION ${tw_pkg_dir}/lib)
install(DIRECTORY src/ DESTINATION include/pelmont FILES_MATCHING PATTERN "*.h")
install(FILES src/platform/main.cpp DESTINATION ${tw_pkg_dir}/cmake RENAME runner_main.cpp)
# The helpers a game's code stands on (the racing game's own): their headers beside the
# runtime's, their sources compiled into each game with its generated code table.
install(FILES game/support/game_support.h game/support/game_link.h game/support/table_literals.h
        DESTINATION include/pelmont/support)
install(FILES game/support/game_support.cpp game/support/game_link.cpp DESTINATION ${tw_pkg_dir}/kit)
install(FILES cmake/code_table.cmake DESTINATION ${tw_pkg_dir}/cmake)
# The link options the runtime's libraries hand on (the symbols every runner keeps and
# exports for native modules), so a game linked from the kit gets them too.
set(TW_RUNTIME_LINK_OPTIONS)
foreach(_lib ${TW_RUNTIME_LIBRARIES})
  get_target_property(_options ${_lib} INTERFACE_LINK_OPTIONS)
  if(_options)
    list(APPEND TW_RUNTIME_LINK_OPTIONS ${_options})
  endif()
endforeach()
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/PelmontConfig.cmake.in ${CMAKE_BINARY_DIR}/PelmontConfig.cmake
                              INSTALL_DESTINATION ${tw_pkg_dir}/cmake)
install(FILES ${CMAKE_BINARY_DIR}/PelmontConfig.cmake DESTINATION ${tw_pkg_dir}/cmake)

# The install checked as a user would meet it (release only: the kit is what ships).
if(TW_BUILD_TESTS AND NOT TW_SANITIZE)
  add_test(NAME install_kit COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/test-install.sh ${CMAKE_BINARY_DIR}
                                    ${PROJECT_SOURCE_DIR})
  set_tests_properties(install_kit PROPERTIES LABELS install TIMEOUT 300)
endif()
