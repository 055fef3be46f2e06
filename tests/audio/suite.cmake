# Tests mix on SDL's dummy output; they never need a sound card.
set_tests_properties(audio PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
