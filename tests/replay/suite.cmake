# Replays of the whole game: the suite boots the game's own code on the data file the
# build makes, in child processes, and holds their clock (support/held_clock.h) and
# their calendar through the linker's --wrap; the window is wrapped the same way (see
# replay_session.cpp).
target_link_libraries(replay_tests PRIVATE tw_game)
add_dependencies(replay_tests runner_resources pelmont)
tw_suite_paths(replay_tests GAME_DATA_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data/game.ios
               REPLAY_DIR ${CMAKE_CURRENT_LIST_DIR})
tw_hold_clock(replay_tests)
target_link_options(replay_tests PRIVATE -Wl,--wrap=_ZNSt6chrono3_V212system_clock3nowEv
                    -Wl,--wrap=SDL_CreateWindow)

# Each recording plays back in an entry of its own. The cup is the longest entry of
# the suite: its cost starts it first in a fresh build folder, which has no timings
# from an earlier run for ctest to order by. It stays one entry: a playback can only
# start from the boot, since nothing can restore the whole game as a recording leaves
# it at a later step (the saved-game stream keeps no structs, the rollback state only
# the managed instances), and its checks are of the last step.
set_tests_properties(replay PROPERTIES ENVIRONMENT "GTEST_FILTER=-Replay.*")
foreach(recording cup chase)
  add_test(NAME replay_${recording} COMMAND replay_tests --gtest_filter=Replay.*)
  set_tests_properties(replay_${recording} PROPERTIES LABELS replay TIMEOUT 2400
                       ENVIRONMENT "TW_REPLAY_ONLY=${recording}")
  # The address sanitizer hands freed pages of its size classes back to the system
  # every few seconds, and a playback takes them again at once: a tenth of the cup's
  # time went to those calls and the page faults after them. Keeping the pages changes
  # no check.
  set_property(TEST replay_${recording} PROPERTY ENVIRONMENT_MODIFICATION
               ASAN_OPTIONS=string_append::allocator_release_to_os_interval_ms=-1)
endforeach()
set_tests_properties(replay_cup PROPERTIES COST 1000)
# Under the sanitizers the cup's playback is bound by memory, not by its core: beside
# the rest of the suite it took 109 s of CPU against 65 s alone, and 132-138 s in all,
# as the other sanitized entries share the caches and the memory bus with it (seven
# loops that only count left it as fast as alone; seven that only copy memory slowed it
# as much as the suite). So there it runs alone, with the other cores idle: 59 s in a
# full suite on eight cores, which took some 35 s longer for it.
if(TW_SANITIZE)
  set_tests_properties(replay_cup PROPERTIES RUN_SERIAL ON)
endif()
set_tests_properties(replay_chase PROPERTIES COST 100)
