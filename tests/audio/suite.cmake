# Tests mix on SDL's dummy output; they never need a sound card. Whole games are
# built with the game-data writer library.
set_tests_properties(audio PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
target_link_libraries(audio_tests PRIVATE tw_gamedata)
