// The one error type of the game-data writer: a message that names the manifest entry,
// file or chunk at fault. Thrown by the writer and the readers; the command prints it.
#pragma once

#include <stdexcept>
#include <string>

namespace gamedata {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace gamedata
