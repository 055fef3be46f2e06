# The game's suite boots the game's own code (tw_game) on the data file the build makes,
# and runs the real runner under a test-owned X server for the window's checks.
target_link_libraries(game_tests PRIVATE tw_game)
add_dependencies(game_tests runner_resources pelmont)
tw_suite_paths(game_tests GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios
               PELMONT_BINARY $<TARGET_FILE:pelmont>)
# The race tests hold the runner's clock (race_fixture.h).
tw_hold_clock(game_tests)

# The text table's rules, checked by a script that reads the table itself.
add_test(NAME game_lang_table
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/check_lang_table.py
                 ${PROJECT_SOURCE_DIR}/game/foundation/lang_table.inc)
set_tests_properties(game_lang_table PROPERTIES LABELS game)

# The cups' road profiles: the suite writes them out as the game holds them and runs the
# checker over them with the figures copied from the cups' design.
tw_suite_paths(game_tests CUP_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_cup_profiles.py
               CUP_BOUNDS_FILE ${PROJECT_SOURCE_DIR}/tests/data/game/cup_bounds.json)

# The committed profiles are what their program writes.
add_test(NAME game_stage_profiles_current
         COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/assets/game/make_stage_profiles.py --check)
set_tests_properties(game_stage_profiles_current PROPERTIES LABELS game)

# The screen filters' shaders are valid GLSL 1.20 for the reference compiler too.
set(filter_shaders ${PROJECT_SOURCE_DIR}/assets/game/shaders)
add_test(NAME game_filter_shaders
         COMMAND sh -c "/usr/bin/glslangValidator -S vert ${filter_shaders}/plain.vsh && /usr/bin/glslangValidator -S frag ${filter_shaders}/sixteen_bit.fsh && /usr/bin/glslangValidator -S frag ${filter_shaders}/dot_matrix.fsh")
set_tests_properties(game_filter_shaders PROPERTIES LABELS game)

# Each game test file names its handles of the game's variables and functions after
# them (v_pl, f_array_length), so two files of one unit would define the same names:
# this suite compiles one file to a unit.
set_target_properties(game_tests PROPERTIES UNITY_BUILD OFF)

# The long ones run in entries of their own, so that no shard of the rest gets two
# of them: the real game under an X server (each starts the runner: one test to an
# entry), the language probes (three boots) and the checkpoint table (three races to a
# checkpoint).
set(game_under_x "CheatsUnderX.*:ControlsUnderX.*:GameWindow.*:TitleLink.*:VideoWindow.*:WindowManaged.*")
set(game_apart "LangFromSystem.*:RaceControl.CheckpointsGiveTheDifficultysTimePointsAndCharge")
set_tests_properties(game PROPERTIES ENVIRONMENT
                     "GTEST_FILTER=-LanLink.*:LanMenu.*:LanRace.*:${game_under_x}:${game_apart}")
add_test(NAME game_x COMMAND game_tests --gtest_filter=${game_under_x})
set_tests_properties(game_x PROPERTIES LABELS game COST 200)
tw_shard(game_x 9 COMMAND game_tests --gtest_filter=${game_under_x})
add_test(NAME game_lang_probe COMMAND game_tests --gtest_filter=LangFromSystem.*)
add_test(NAME game_checkpoints COMMAND game_tests
         --gtest_filter=RaceControl.CheckpointsGiveTheDifficultysTimePointsAndCharge)
set_tests_properties(game_lang_probe game_checkpoints PROPERTIES LABELS game COST 100)
# The LAN link listens and connects on the game's fixed port: its tests run in entries
# of their own under one lock, never beside one another or the soak, whose game may
# host on that port too. The two duels take half of the time: they are the second.
add_test(NAME game_lan COMMAND game_tests --gtest_filter=LanLink.*:LanMenu.*)
add_test(NAME game_lan_race COMMAND game_tests --gtest_filter=LanRace.*)
set_tests_properties(game_lan game_lan_race PROPERTIES LABELS game RESOURCE_LOCK lan_port COST 500)
