#include "replay_session.h"

#include <cxxabi.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "core/instance.h"
#include "runner/object_main.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "script/script_exception.h"
#include "foundation/foundation.h"
#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/shell.h"
#include "platform/view_input.h"
#include "race/race.h"
#include "runner/room_main.h"
#include "screens/screens.h"
#include "support/game_support.h"
#include "support/held_clock.h"
#include "support/save_area.h"
#include "support/suite_paths.h"

// ---------------------------------------------------------------- the test's clock

// The runner's clock and sleeps are held (support/held_clock.h); so is its calendar,
// std::chrono::system_clock::now(), which randomize() seeds from. The libraries' calls
// (SDL, Mesa, the C++ library's own) keep the system's clock.
extern "C" int64_t __real__ZNSt6chrono3_V212system_clock3nowEv();

namespace {
constexpr time_t kCalendar = 1781690400;          // 2026-06-17 10:00 UTC: no holiday extras
}  // namespace

// The calendar moves with the held clock from a fixed day.
extern "C" int64_t __wrap__ZNSt6chrono3_V212system_clock3nowEv()
{
    if (!ClockHeld()) return __real__ZNSt6chrono3_V212system_clock3nowEv();
    return int64_t(kCalendar) * 1000000000 + HeldTime().count();
}

// ---------------------------------------------------------------- the test's window

// The window is linked with --wrap too. A replay checks the application surface, never
// the window, yet each frame the runner stretches the surface into the window's
// drawable: a fifth of the pixels llvmpipe shades in a frame of the race. Under the
// offscreen driver the drawable keeps the size the window was made with (a later
// resize changes only the size the window reports), so the window is made one pixel
// square and then given the size asked for: the runner sees the window it asked for,
// and the stretch draws one pixel.
struct SDL_Window;
extern "C" SDL_Window* __real_SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags);
extern "C" void SDL_SetWindowSize(SDL_Window* window, int w, int h);

extern "C" SDL_Window* __wrap_SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags)
{
    SDL_Window* window = __real_SDL_CreateWindow(title, x, y, 1, 1, flags);
    if (window != nullptr) SDL_SetWindowSize(window, w, h);
    return window;
}

namespace {

// ---------------------------------------------------------------- the pilots

GameVar v_pl{"pl"}, v_x{"x"}, v_pos{"pos"}, v_goal_seg{"goal_seg"}, v_state{"state"}, v_cars{"cars"},
    v_active{"active"}, v_z{"z"}, v_off{"off"}, v_longMessage{"longMessage"};
BuiltinVar b_application_surface{"application_surface"};
GameFunc f_array_length{"array_length"}, f_surface_get_width{"surface_get_width"}, f_surface_get_height{"surface_get_height"},
    f_buffer_create{"buffer_create"}, f_buffer_get_surface{"buffer_get_surface"}, f_buffer_sha1{"buffer_sha1"},
    f_buffer_delete{"buffer_delete"}, f_surface_save{"surface_save"};

enum : int { kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kEnter = 13, kGas = 90, kReset = 82 };
constexpr double kDriving = 1, kOutro = 2;

CInstance* FirstInstance() { return Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; }

CInstance* RaceObject()
{
    if (Run_Room == nullptr || Current_Room != kRoomRace) return nullptr;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (i->m_pObject != nullptr && i->m_pObject->m_pName != nullptr && std::strcmp(i->m_pObject->m_pName, "obj_race") == 0)
            return i;
    return nullptr;
}

// Keys as a player presses them: held ones go down once and up once; a tap lasts one step.
class Hands {
public:
    void Hold(int key, bool down)
    {
        if (down == (m_held.count(key) != 0)) return;
        if (down) {
            FakeKeyDown(key);
            m_held.insert(key);
        } else {
            FakeKeyUp(key);
            m_held.erase(key);
        }
    }
    void Tap(int key)
    {
        Hold(key, true);
        m_tapped.push_back(key);
    }
    void Type(char c)
    {
        Tap(c);
        AppendToIOString(uint32_t(c));
    }
    // At the start of each step: the taps of the step before come up.
    void Lift()
    {
        for (int key : m_tapped) Hold(key, false);
        m_tapped.clear();
    }
    void LetGo()
    {
        for (int key : std::set<int>(m_held)) Hold(key, false);
    }

private:
    std::set<int> m_held;
    std::vector<int> m_tapped;
};

// Called once before each step: what the player does, from what the screen shows.
class Driver {
public:
    explicit Driver(Pilot pilot) : m_pilot(pilot) {}

    void Before()
    {
        m_hands.Lift();
        CInstance* race = RaceObject();
        if (Current_Room != m_room || race != m_race) {
            if (Current_Room == kRoomRace && race == nullptr) return;   // the room's objects are not made yet
            m_room = Current_Room;
            m_race = race;
            m_inRoom = 0;
            m_hands.LetGo();
            m_rooms.push_back(m_room);
            if (m_room == kRoomRace) ++m_stage;
            if (m_room == kRoomTitle) ++m_titles;
        } else {
            ++m_inRoom;
        }
        if (m_room == kRoomTitle && m_titles == 1) {
            if (m_pilot == Pilot::kChase && (m_inRoom == 20 || m_inRoom == 26)) m_hands.Tap(kDown);
            if (m_inRoom == 32) m_hands.Tap(kEnter);
        } else if (m_room == kRoomSelect) {
            // Light traffic (the line under the cup's), then up past the cup's line to START.
            const int kTaps[] = {kDown, kLeft, kUp, kUp, kEnter};
            if (m_inRoom >= 20 && m_inRoom % 6 == 2 && (m_inRoom - 20) / 6 < 5) m_hands.Tap(kTaps[(m_inRoom - 20) / 6]);
        } else if (m_room == kRoomChaseMenu) {
            if (m_inRoom == 20 || m_inRoom == 26) m_hands.Tap(kDown);   // side, stage, START
            if (m_inRoom == 32) m_hands.Tap(kEnter);
        } else if (m_room == kRoomRace && m_race != nullptr) {
            Race();
        } else if (m_room == kRoomResult) {
            if (m_inRoom == 60) m_hands.Tap(kEnter);
        } else if (m_room == kRoomNameEntry) {
            static const char kName[] = "REPLAY";
            const int i = (m_inRoom - 20) / 6;
            if (m_inRoom >= 20 && (m_inRoom - 20) % 6 == 0 && i < int(sizeof kName - 1)) m_hands.Type(kName[i]);
            if (m_inRoom == 80) m_hands.Tap(kEnter);
        }
    }

    bool Done() const { return m_titles >= 2 && m_room == kRoomTitle && m_inRoom >= 40; }
    std::string Rooms() const
    {
        std::string out;
        for (int room : m_rooms) out += (out.empty() ? "" : " ") + std::to_string(room);
        return out;
    }

private:
    void Race()
    {
        const double state = Own(m_race, v_state).val;
        const QFRValue p = Global(v_pl);
        const bool driving = state == kDriving && !IsUndefined(p);
        if (!driving) {
            for (int key : {kGas, kLeft, kRight}) m_hands.Hold(key, false);
            if (state == kOutro && m_inRoom % 8 == 0) m_hands.Tap(kEnter);
            return;
        }
        m_hands.Hold(kGas, true);
        const double x = Member(p, v_x).val, pos = Member(p, v_pos).val;
        // Near each goal line of the cup the car moves to the right-hand lane: the fork's right road.
        const double togo = Global(v_goal_seg).val * 200 - pos;
        double aim = m_pilot == Pilot::kCup && togo < 80 * 200 ? 0.6 : 0.0;
        // The nearest car ahead in the way is passed on the side with more road.
        const QFRValue cars = Global(v_cars);
        double nearest = 70 * 200;
        for (int i = 0, n = int(Call(m_race, m_race, f_array_length, cars).val); i < n; ++i) {
            const QFRValue c = Index(cars, i);
            if (!bool(Member(c, v_active))) continue;
            const double ahead = Member(c, v_z).val - pos, off = Member(c, v_off).val;
            if (ahead <= -600 || ahead >= nearest || std::abs(off - aim) > 0.7) continue;
            nearest = ahead;
            aim = off > 0 ? off - 0.8 : off + 0.8;
        }
        aim = std::clamp(aim, -0.8, 0.8);
        m_hands.Hold(kLeft, x > aim + 0.1);
        m_hands.Hold(kRight, x < aim - 0.1);
    }

    Pilot m_pilot;
    Hands m_hands;
    int m_room = -1, m_inRoom = 0, m_stage = 0, m_titles = 0;
    CInstance* m_race = nullptr;
    std::vector<int> m_rooms;
};

// ---------------------------------------------------------------- the child

constexpr int kStepLimit = 60 * 60 * 12;
constexpr std::chrono::nanoseconds kIdleTick = std::chrono::milliseconds(1);

std::string SurfaceHash(const std::string& pngPath)
{
    CInstance* self = FirstInstance();
    const QFRValue app = BuiltinValue(self, b_application_surface);
    const QFRValue w = Call(self, self, f_surface_get_width, app), h = Call(self, self, f_surface_get_height, app);
    const QFRValue size = w * h * 4;
    const QFRValue buffer = Call(self, self, f_buffer_create, size, 0, 1);
    Call(self, self, f_buffer_get_surface, buffer, app, 0);
    const QFRValue hash = Call(self, self, f_buffer_sha1, buffer, 0, size);
    Call(self, self, f_buffer_delete, buffer);
    Call(self, self, f_surface_save, app, "replay_last_frame.png");
    const std::string saved = std::string(std::getenv("XDG_DATA_HOME")) + "/pelmont/replay_last_frame.png";
    std::filesystem::rename(saved, pngPath);
    QFRValue text = hash;
    return hash.kind == VALUE_STRING ? std::string(QFGetString(&text, 0)) : std::string();
}

[[noreturn]] void RunChild(bool record, Pilot pilot, const std::string& folder, int playSteps)
{
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("LANGUAGE", "en_GB", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // llvmpipe rasterizes on the calling thread: with the steps' primitives dropped its
    // threads have one frame to share, and they cost the run more than they gave
    // (waking them, and each unmapping of a block had to reach their cores too).
    setenv("LP_NUM_THREADS", "0", 0);
    std::filesystem::create_directories(folder + "/data");
    Timing_FixWallClock(kCalendar);
    HoldClock();
    std::ofstream report(folder + "/report.txt");
    static std::string game = GAME_DATA_FILE, frames = folder + "/frames.raw";
    // "-runTest" passes the start-up's splash waits at once: 3.4 s of the system's
    // time, spent drawing the splash as fast as the loop turns, that no step sees.
    char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), game.data(),
                    const_cast<char*>("-noaudio"), const_cast<char*>("-sleepmargin"), const_cast<char*>("0"),
                    const_cast<char*>("-runTest"), const_cast<char*>(record ? "-record" : "-playback"),
                    frames.data(), nullptr};
    if (!Shell_Launch(9, argv)) {
        report << "error the runner did not start\n";
        report.close();
        _exit(2);
    }
    const int32_t base = g_IOFrameCount;
    Driver driver(pilot);
    int steps = 0, driven = -1;
    // Hung is a run whose step count stands still for two minutes, however long a busy
    // machine makes the whole run take.
    auto stalledAt = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    bool stalled = false;
    while (steps < kStepLimit && !Shell_Ended() && !stalled) {
        if (record && steps != driven) {
            driver.Before();
            driven = steps;
        }
        // A playback checks the picture of its last step alone, and the game reads no
        // pixel back: the steps before it draw through the runner and OpenGL as ever,
        // but the driver drops their primitives before rasterizing them, which took most
        // of a step's time under llvmpipe. Should a step's picture ever depend on an
        // earlier step's pixels, the last picture's hash would show it.
        if (!record && steps > 0 && GLView_ContextCreated()) {
            if (steps + 1 < playSteps) glEnable(GL_RASTERIZER_DISCARD);
            else glDisable(GL_RASTERIZER_DISCARD);
        }
        Shell_HandleEvents();
        timerFunc();
        // Once the game runs, a tick that ran no step (a room change) lasts what the shell's
        // timer leaves between ticks; a step's own frame wait moves the clock otherwise.
        // (The splash before it keeps the system's time, and no step sees it.)
        if (steps > 0 && g_IOFrameCount - base == steps) AdvanceClock(kIdleTick);
        const auto now = std::chrono::steady_clock::now();
        if (g_IOFrameCount - base != steps) stalledAt = now + std::chrono::minutes(2);
        stalled = now >= stalledAt;
        steps = g_IOFrameCount - base;
        if (record ? driver.Done() : steps >= playSteps) break;
    }
    std::fprintf(stderr, "replay child: stopped at step %d, room %d, ended %d, clock %lld\n", steps, Current_Room, int(Shell_Ended()), (long long)HeldTime().count());
    report << "steps " << steps << "\n";
    if (record) report << "rooms " << driver.Rooms() << "\n";
    if (Shell_Ended()) report << "error the game ended by itself\n";
    else if (steps >= kStepLimit) report << "error the run did not end within " << kStepLimit << " steps\n";
    else if (stalled) report << "error the run stood still at step " << steps << " for two minutes\n";
    else report << "hash " << SurfaceHash(folder + "/last_frame.png") << "\n";
    report.close();
    Shell_RequestClose();
    for (int tick = 0; tick < 600 && !Shell_Ended(); ++tick) timerFunc();
    Shell_Finish();
    _exit(0);
}

SessionResult RunSession(bool record, Pilot pilot, const std::string& folder, const std::string& raw)
{
    SessionResult result;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const int playSteps = int(raw.size() / size_t(IO_LEGACY_FRAME_SIZE));
    if (!record) WriteAll(folder + "/frames.raw", raw);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            RunChild(record, pilot, folder, playSteps);
        } catch (const QFTWSException& e) {
            QFRValue v = Member(static_cast<const QFRValue&>(e.m_value), v_longMessage);
            std::fprintf(stderr, "replay child: script error %s\n", QFGetString(&v, 0));
            std::ofstream(folder + "/report.txt", std::ios::app) << "error a script error\n";
        } catch (const std::exception& e) {
            std::fprintf(stderr, "replay child: %s\n", e.what());
            std::ofstream(folder + "/report.txt", std::ios::app) << "error " << e.what() << "\n";
        } catch (...) {
            std::fprintf(stderr, "replay child: exception %s\n", abi::__cxa_current_exception_type()->name());
            std::ofstream(folder + "/report.txt", std::ios::app) << "error an exception in room " << Current_Room << "\n";
        }
        _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream report(ReadAll(folder + "/report.txt"));
    for (std::string line; std::getline(report, line);) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "steps") result.steps = std::stoi(value);
        else if (key == "hash") result.frameHash = value;
        else if (key == "rooms") result.rooms = value;
        else if (key == "error") result.error = value;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        result.error += (result.error.empty() ? "" : "; ") + std::string("the child process failed (status ") +
                        std::to_string(status) + ")";
    else if (result.frameHash.empty() && result.error.empty())
        result.error = "no frame hash reported";
    result.framePng = folder + "/last_frame.png";
    result.ini = ReadAll(folder + "/data/pelmont/pelmont.ini");
    if (record) result.raw = ReadAll(folder + "/frames.raw").substr(0, size_t(result.steps) * size_t(IO_LEGACY_FRAME_SIZE));
    return result;
}

}  // namespace

SessionResult RecordSession(Pilot pilot, const std::string& folder) { return RunSession(true, pilot, folder, ""); }

SessionResult PlaySession(const std::string& raw, const std::string& folder)
{
    return RunSession(false, Pilot::kCup, folder, raw);
}
