// The committed form of a recorded run: the raw frames that "-record" writes (5,138
// bytes a step, far too big to keep) reduced to what changes from one step to the next,
// one line per changed value: "<step> <field> <index> <value>" (kept gzipped). Expanding
// the lines gives back the recorder's frames byte for byte, ready for "-playback".
#pragma once

#include <string>

// Writes the frames of the raw file (its first `steps` frames) as change lines.
std::string DescribeFrames(const std::string& raw, int steps);

// The most steps a recording may hold: twelve minutes of a game's steps.
constexpr int kMaxRecordedSteps = 60 * 60 * 12;

// Rebuilds the raw frames from change lines; empty with *error set when a line does not
// name a known field, an index inside it, or a step in order, or a step past maxSteps.
std::string ExpandFrames(const std::string& text, std::string* error, int maxSteps = kMaxRecordedSteps);
