// One run of the real game, as "pelmont -game game.ios -noaudio -sleepmargin 0 -runTest" with
// "-record FILE" or "-playback FILE" added, in a child process of its own (the runner
// boots once per process) with a fresh XDG_DATA_HOME. The child's clock is the test's:
// it stands still while a step runs and moves only when the runner waits for the next
// frame, by exactly the wait, so every step sees the time a steady 60 frames a second
// would give it (current_time drives the road's and the HUD's animations) and the run
// goes as fast as the machine allows. The calendar is fixed too (the score table keeps
// dates).
//
// When the run is over (the playback's last frame stepped, or the pilot done), the
// application surface of that last step is hashed and kept as a PNG, the game is closed
// as the window's close button closes it, and pelmont.ini is what it left.
#pragma once

#include <string>

enum class Pilot {
    kCup,    // title, RACE, light traffic, START; the five stages driven through their checkpoints,
             // taking each right-hand fork; the result; a name typed on the name entry
    kChase,  // title, CHASE; the chase menu's START; the chase driven to its end; the result
};

struct SessionResult {
    std::string error;                            // empty when the child ran to its end
    int steps = 0;                                // steps run (recorded or played)
    std::string frameHash;                        // SHA-1 of the last step's application surface
    std::string framePng;                         // the same picture, for a look
    std::string ini;                              // the save area's pelmont.ini after the game closed
    std::string raw;                              // record: the recorder's frames
    std::string rooms;                            // the rooms entered, in order
};

// Drives the game with the pilot while "-record" writes its frames.
SessionResult RecordSession(Pilot pilot, const std::string& folder);
// Plays the frames back with "-playback" and stops after their last one.
SessionResult PlaySession(const std::string& raw, const std::string& folder);
