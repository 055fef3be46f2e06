# Tests mix on SDL's dummy output; they never need a sound card. Whole games are
# built with the game-data writer library.
set_tests_properties(audio PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
target_link_libraries(audio_tests PRIVATE tw_gamedata)
# capture_slots_test.cpp stands in for the platform's audio inputs: its wrappers pass
# every call on to the platform unless a test has switched its own inputs on.
target_link_options(audio_tests PRIVATE -Wl,--wrap=_Z24AudioCapture_DeviceNamesB5cxx11v
                    -Wl,--wrap=_Z17AudioCapture_OpenPKciPFvPvPKsiES1_PiS6_PS0_ -Wl,--wrap=_Z18AudioCapture_Startj
                    -Wl,--wrap=_Z17AudioCapture_Stopj -Wl,--wrap=_Z18AudioCapture_Closej)
# device_change_test.cpp stands in for the default output's answers in the same way.
target_link_options(audio_tests PRIVATE -Wl,--wrap=_Z24AudioOutput_QueryDefaultP17AudioOutputFormatPPKc
                    -Wl,--wrap=_Z16AudioOutput_OpenRK17AudioOutputFormatPFvPvPfiES2_PS_PPKc)
