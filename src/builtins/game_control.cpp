/*
 * Carries out the script functions that change rooms and end, restart, save, load or replace the
 * game. Most handlers read their arguments through PaddedArgs and pass them to a Command_
 * function. Scripts reach them through the rows that InitGameControlFunctions registers, while the
 * QFTWS_ entries call the same commands directly. Both ways of ending the game meet in EndGame,
 * which guards against being entered twice. game_change looks for its target on disk before it
 * starts anything, so a missing game leaves this one running.
 */
#include "builtins/game_control.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/console.h"
#include "core/file_paths.h"
#include "core/qf_value.h"
#include "core/timing.h"
#include "platform/os/system_paths.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "runner/saved_game.h"
#include "runner/start_up.h"
#include "script/builtin_args.h"
#include "script/registration_rows.h"

namespace {

bool s_gameEnding = false;                        // the game-end code runs

int32_t RoomArgument(RValue* args) { return QFGetRef(args, 0, REF_ROOM, Room_Number(), nullptr, false, false); }

// The -1 for no such room is wrapped as a room reference too, so scripts get the same kind of
// value either way.
void SetRoomResult(RValue& result, int32_t room)
{
    FREE_RValue(&result);
    result = MakeRef(REF_ROOM, room);
}

// The code is stored before the guard is tested, so a nested call can still change it. If
// game_end(3) runs end code that calls game_end(5), the inner call stores 5 and returns, and the
// outer one prints 5 once. Without a code, g_ReturnCode keeps its value.
void EndGame(bool hasCode, int32_t code)
{
    if (hasCode) g_ReturnCode = code;
    if (s_gameEnding) return;
    s_gameEnding = true;
    Command_EndGame();
    s_gameEnding = false;
    rel_csol->Output("###game_end###%d\n", g_ReturnCode);
}

}  // namespace

void F_RoomGoto(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Command_GotoRoom(RoomArgument(a.get()), Transition_Kind);
}

void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*) { Command_PreviousRoom(); }
void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*) { Command_NextRoom(); }
void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_CurrentRoom(); }

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t room = RoomArgument(a.get());
    // The existence test comes first, so an unknown room gives -1 without being looked up. The
    // first room gives -1 as well, having none before it.
    SetRoomResult(result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}

void F_RoomNext(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t room = RoomArgument(a.get());
    SetRoomResult(result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

void (*g_pGameEndOverride)() = nullptr;

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Tested before the argument is read, so with an override set g_ReturnCode does not change.
    if (g_pGameEndOverride != nullptr) {
        g_pGameEndOverride();
        return;
    }
    EndGame(argc >= 1, argc >= 1 ? QFGetInt32(args, 0) : 0);
}

void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RestartGame(); }

void F_GameSave(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Command_SaveGame(QFGetString(a.get(), 0));
}

void F_GameLoad(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Command_LoadGame(QFGetString(a.get(), 0));
}

void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The integer picks the Command_SaveGame overload for a buffer, where F_GameSave picks the one
    // for a file name. Loading is split the same way.
    Command_SaveGame(QFGetInt32(a.get(), 0));
}

void F_GameLoadBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    Command_LoadGame(QFGetInt32(a.get(), 0));
}

void GameChangePath(const char* folder, char* out, int size)
{
    // snprintf returns the length the whole text needs, so a result equal to size already means a
    // cut path, as the terminator needs a byte. A size of 2048 holds 2047 characters at most. The
    // prefix "data/" with the folder "demo" gives "data/demo/game.ios", and a null folder counts
    // as an empty one.
    if (std::snprintf(out, size_t(size), "%s%s/game.ios", sysGetFilePrePend(), folder != nullptr ? folder : "") >= size) {
        out[0] = '\0';                            // too long: names nothing
        return;
    }
    replaceDotDot(out);
}

void F_GameChange(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const char* folder = QFGetString(a.get(), 0);
    const char* parameters = QFGetString(a.get(), 1);
    // A game that is not there would only be found by the new process, after this
    // one had handed over its window; checked first, this game goes on instead.
    char path[2048];
    GameChangePath(folder, path, int(sizeof path));
    struct stat st;
    // The empty path from an overlong name is caught before stat sees it. A directory called
    // game.ios is refused as well, since it must be a regular file.
    if (path[0] == '\0' || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        dbg_csol->Output("game_change: no game file \"%s\"\n", path);
        return;
    }
    File_Execute(nullptr, parameters, folder);
}

void F_Sleep(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Widened before the multiplication, because a large argument would overflow 32 bits:
    // 3,000,000 becomes 3,000,000,000, above the int limit of 2,147,483,647.
    Timing_Sleep(int64_t(QFGetInt32(a.get(), 0)) * 1000, false);
}

// Accepts the call and changes nothing; the getter answers -1 whatever was passed here.
void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FREE_RValue(&result);
    SetReal(&result, -1.0);
}

void QFTWS_room_goto_previous() { Command_PreviousRoom(); }
void QFTWS_room_goto_next() { Command_NextRoom(); }
void QFTWS_room_restart() { Command_CurrentRoom(); }
void QFTWS_game_restart() { Command_RestartGame(); }

void QFTWS_game_end(int argc, QFRValue** args)
{
    // A null array or a null first entry counts as no code given, so EndGame leaves g_ReturnCode
    // alone.
    const bool hasCode = argc >= 1 && args != nullptr && args[0] != nullptr;
    EndGame(hasCode, hasCode ? int32_t(*args[0]) : 0);
}

void InitGameControlFunctions()
{
    static const BuiltinRow rows[] = {
        {"room_goto", F_RoomGoto, 1},
        {"room_goto_previous", F_RoomGotoPrevious, 0},
        {"room_goto_next", F_RoomGotoNext, 0},
        {"room_restart", F_RoomRestart, 0},
        {"room_previous", F_RoomPrevious, 1},
        {"room_next", F_RoomNext, 1},
        {"game_end", F_GameEnd, -1},
        {"game_restart", F_GameRestart, 0},
        {"game_save", F_GameSave, 1},
        {"game_load", F_GameLoad, 1},
        {"game_save_buffer", F_GameSaveBuffer, 1},
        {"game_load_buffer", F_GameLoadBuffer, 1},
        {"game_change", F_GameChange, 2},
        {"sleep", F_Sleep, 1},
        {"scheduler_resolution_set", F_SchedulerResolutionSet, 1},
        {"scheduler_resolution_get", F_SchedulerResolutionGet, 0},
    };
    RegisterRows(rows);
}
