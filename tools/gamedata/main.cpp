// The game-data command:
//   gamedata build MANIFEST.json -o game.ios   writes a game data file from a manifest
//   gamedata dump game.ios                      lists its chunks and records
//   gamedata codes MANIFEST.json                lists its compiled functions by code id
// Errors go to standard error with exit status 1; usage errors exit with status 2.
#include <cstdio>
#include <cstring>
#include <string>

#include "gamedata/error.h"
#include "gamedata/game_data_dump.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/manifest.h"

namespace {

int Usage()
{
    std::fputs("usage: gamedata build MANIFEST.json -o OUTPUT\n"
               "       gamedata dump FILE\n"
               "       gamedata codes MANIFEST.json\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    try {
        if (command == "build") {
            std::string manifest, output;
            for (int i = 2; i < argc; i++) {
                if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
                    output = argv[++i];
                } else if (manifest.empty() && argv[i][0] != '-') {
                    manifest = argv[i];
                } else {
                    return Usage();
                }
            }
            if (manifest.empty() || output.empty()) {
                return Usage();
            }
            gamedata::WriteGameFile(gamedata::LoadManifest(manifest), output);
            return 0;
        }
        if (command == "codes" && argc == 3) {
            for (const std::string& name : gamedata::CodeTable(gamedata::LoadManifest(argv[2]))) {
                std::printf("%s\n", name.c_str());
            }
            return 0;
        }
        if (command == "dump" && argc == 3) {
            const std::string text = gamedata::DumpGameData(gamedata::ReadWholeFile(argv[2]));
            std::fwrite(text.data(), 1, text.size(), stdout);
            return 0;
        }
    } catch (const gamedata::Error& error) {
        std::fprintf(stderr, "gamedata: %s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gamedata: %s\n", error.what());
        return 1;
    }
    return Usage();
}
