// The soak driver (see soak.h).
#include "platform/soak.h"

#include <SDL.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/engine/qfal.h"
#include "builtins/game_control.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue_convert.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "draw/surfaces.h"
#include "gfx/texture_table.h"
#include "platform/input/gamepad_mapping.h"
#include "platform/os/backend.h"
#include "platform/platform_functions.h"
#include "platform/shell.h"
#include "runner/room_main.h"
#include "script/code_error.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- the figures

struct Figures {
    long rssKb = 0;
    long trackedKb = 0;
    long bucketPagesKb = 0;                       // the size buckets' pages: part of trackedKb
    long bucketUsedKb = 0;                        // their blocks in use
    int gcObjects = 0;                            // live and garbage
    int gcLive = 0;                               // alive at the last collection of every generation
    int gcSlots = 0;                              // the slot table's size: the most objects ever at once
    int instances = 0;
    int textures = 0;
    int surfaces = 0;
    int sounds = 0;
    int voices = 0;
    int buffers = 0;
    int structures = 0;
};

long ResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int TexturesInUse()
{
    int n = 0;
    for (int32_t i = 0; i < tex_numb; ++i)
        if (tex_textures[i] != nullptr && tex_textures[i]->inUse) ++n;
    return n;
}

// Sources that have started and not stopped (the engine keeps a fixed pool).
int Voices()
{
    std::array<QFAL_SourceDebugInfo, 512> sources{};
    int32_t n = int32_t(sources.size());
    if (QFAL_EngineGetDebugInfo(sources.data(), &n) != QFAL_SUCCESS) return 0;
    return int(std::count_if(sources.begin(), sources.begin() + n,
                             [](const QFAL_SourceDebugInfo& v) { return v.state != 0 && v.state != 5; }));
}

int Structures()
{
    int highest = 0, capacity = 0;
    return CountDsListEntries(&highest, &capacity) + CountDsMapEntries(&highest, &capacity) +
           CountDsQueueEntries(&highest, &capacity) + CountDsGridEntries(&highest, &capacity) +
           CountDsPrioEntries(&highest, &capacity) + CountDsStackEntries(&highest, &capacity);
}

Figures Measure()
{
    Figures f;
    f.rssKb = ResidentKb();
    f.trackedKb = long(MemoryManager::m_Total / 1024);
    // Pages come and go with the most blocks in use at once: telling them apart from
    // the rest of the tracked bytes shows whether a step in those is a new peak of objects.
    f.bucketPagesKb = long(bucketPageBytes() / 1024);
    f.bucketUsedKb = long(bucketInUseBytes() / 1024);
    f.gcObjects = g_slotObjects.m_used;
    f.gcLive = GCLiveObjects();
    f.gcSlots = g_slotObjects.m_capacity;
    f.instances = Run_Room != nullptr ? Run_Room->m_Active.m_Count : 0;
    f.textures = TexturesInUse();
    f.surfaces = SurfaceTable().m_Count;
    int32_t sounds = 0;
    if (QFAL_AudioGetCount(&sounds) == QFAL_SUCCESS) f.sounds = sounds;
    f.voices = Voices();
    int highest = 0, capacity = 0;
    f.buffers = CountBuffers(highest, capacity);
    f.structures = Structures();
    return f;
}

// ---------------------------------------------------------------- the driver

// The game's controls and a player's other keys.
constexpr SDL_Scancode kLeft = SDL_SCANCODE_LEFT, kRight = SDL_SCANCODE_RIGHT, kUp = SDL_SCANCODE_UP,
                       kDown = SDL_SCANCODE_DOWN, kGas = SDL_SCANCODE_Z, kBrake = SDL_SCANCODE_X,
                       kDrift = SDL_SCANCODE_SPACE, kReset = SDL_SCANCODE_R, kHorn = SDL_SCANCODE_H,
                       kEnter = SDL_SCANCODE_RETURN, kEscape = SDL_SCANCODE_ESCAPE;
// Any other key a hand might hit: letters, digits and the editing keys. No function
// keys or modifiers: those are the desktop's, not the game's.
constexpr SDL_Scancode kOtherKeys[] = {
    SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D, SDL_SCANCODE_E, SDL_SCANCODE_F,
    SDL_SCANCODE_G, SDL_SCANCODE_I, SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_M,
    SDL_SCANCODE_N, SDL_SCANCODE_O, SDL_SCANCODE_P, SDL_SCANCODE_Q, SDL_SCANCODE_S, SDL_SCANCODE_T,
    SDL_SCANCODE_U, SDL_SCANCODE_V, SDL_SCANCODE_W, SDL_SCANCODE_Y, SDL_SCANCODE_0, SDL_SCANCODE_1,
    SDL_SCANCODE_5, SDL_SCANCODE_9, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_TAB, SDL_SCANCODE_DELETE,
    SDL_SCANCODE_HOME, SDL_SCANCODE_END, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_R,
    SDL_SCANCODE_H,
};

// A press held for a while, then a pause before the next burst; chosen when the burst's
// roll (0..99) is below upTo.
struct TimedPress {
    int upTo;
    SDL_Scancode key;
    SDL_GameControllerButton button;
    int holdMin, holdMax, gapMin, gapMax;
};
// A race's seldom presses, after the throttle and steering: drifting, braking, a reset,
// the horn, a pause (Enter: then a few moves and a choice in its menu) and a step back.
constexpr TimedPress kRacePresses[] = {
    {84, kDrift, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 20, 120, 10, 60},
    {90, kBrake, SDL_CONTROLLER_BUTTON_X, 10, 90, 10, 60},
    {93, kReset, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 2, 8, 30, 90},
    {95, kHorn, SDL_CONTROLLER_BUTTON_B, 5, 60, 5, 30},
    {98, kEnter, SDL_CONTROLLER_BUTTON_START, 2, 6, 20, 120},
    {100, kEscape, SDL_CONTROLLER_BUTTON_Y, 2, 6, 20, 120},
};

// One control held from now until its release step: a key, a pad button or a pad axis.
struct Held {
    enum Kind { kKey, kButton, kAxis } kind;
    int code;
    int64_t releaseStep;
};

struct Driver {
    std::mt19937 rng;
    std::vector<Held> held;
    int64_t step = 0;
    int64_t burstEnd = 0;                         // no new burst starts before this step
    SDL_Joystick* pad = nullptr;
    bool padTried = false;
    bool racesAllowed = true;                     // TW_SOAK_RACES_FROM has passed

    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }

    void PushKey(SDL_Scancode code, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        SDL_PushEvent(&e);
    }

    void SetControl(const Held& h, bool on)
    {
        switch (h.kind) {
        case Held::kKey: PushKey(SDL_Scancode(h.code), on); break;
        case Held::kButton:
            if (pad != nullptr) SDL_JoystickSetVirtualButton(pad, h.code, on ? SDL_PRESSED : SDL_RELEASED);
            break;
        case Held::kAxis:
            // code: axis * 2 + (1 for the negative side)
            if (pad != nullptr) SDL_JoystickSetVirtualAxis(pad, h.code / 2, on ? ((h.code & 1) ? -32767 : 32767) : 0);
            break;
        }
    }

    // Holds a control for a number of steps; one already held only has its time extended.
    void Hold(Held::Kind kind, int code, int steps)
    {
        for (Held& h : held)
            if (h.kind == kind && h.code == code) {
                h.releaseStep = std::max(h.releaseStep, step + steps);
                return;
            }
        held.push_back({kind, code, step + steps});
        SetControl(held.back(), true);
    }

    // A press on the keyboard or the pad, whichever this burst's hand is on.
    void Press(bool onPad, SDL_Scancode key, SDL_GameControllerButton button, int steps)
    {
        if (onPad && pad != nullptr) Hold(Held::kButton, button, steps);
        else Hold(Held::kKey, key, steps);
    }

    void AttachPad()
    {
        padTried = true;
        if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
        const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                     SDL_CONTROLLER_BUTTON_MAX, 0);
        if (device < 0) return;
        // The pad's layout in SDL's order, in the runner's database and SDL's, before
        // either back end first sees it.
        char guid[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
        const std::string mapping =
            std::string(guid) +
            ",Soak pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,leftshoulder:b9,"
            "rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
            "lefttrigger:a4,righttrigger:a5,platform:Linux,";
        if (SGamepadMapping* entry = SGamepadMapping::CreateFromString(mapping)) SGamepadMapping::AddToDatabase(entry);
        SDL_GameControllerAddMapping(mapping.c_str());
        pad = SDL_JoystickOpen(device);
        std::fprintf(stderr, "soak: virtual gamepad %s\n", pad != nullptr ? "attached" : SDL_GetError());
    }

    void DetachPad()
    {
        if (pad == nullptr) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
        SDL_JoystickClose(pad);
        pad = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

    void ReleaseAll()
    {
        for (const Held& h : held) SetControl(h, false);
        held.clear();
    }

    // A race: the throttle held for seconds with steering, drifting and braking in it;
    // seldom a reset, the horn, a pause or a step back.
    void RaceBurst(bool onPad)
    {
        const int r = Between(0, 99);
        if (r < 55) {
            const int length = Between(60, 420);
            Press(onPad, kGas, SDL_CONTROLLER_BUTTON_A, length);
            if (Chance(0.5)) {
                if (onPad && pad != nullptr) Hold(Held::kAxis, Chance(0.5) ? 0 : 1, Between(10, 90));
                else Hold(Held::kKey, Chance(0.5) ? kLeft : kRight, Between(10, 90));
            }
            burstEnd = step + Between(20, length);
        } else if (r < 75) {
            Press(onPad, Chance(0.5) ? kLeft : kRight,
                  Chance(0.5) ? SDL_CONTROLLER_BUTTON_DPAD_LEFT : SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Between(5, 60));
            burstEnd = step + Between(5, 40);
        } else {
            for (const TimedPress& p : kRacePresses)
                if (r < p.upTo) {
                    Press(onPad, p.key, p.button, Between(p.holdMin, p.holdMax));
                    burstEnd = step + Between(p.gapMin, p.gapMax);
                    return;
                }
        }
    }

    // A menu: moves, a choice, a step back, now and then any key or the mouse. Where a
    // choice could start a race that is not allowed yet, only moves and a step back.
    void MenuBurst(bool onPad, bool startsRace)
    {
        int r = Between(0, 99);
        if (startsRace && !racesAllowed) r = r < 70 ? r % 45 : 70;
        if (r < 45) {
            static constexpr SDL_Scancode keys[] = {kUp, kDown, kLeft, kRight};
            static constexpr SDL_GameControllerButton buttons[] = {
                SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
            const int i = Between(0, 3);
            Press(onPad, keys[i], buttons[i], Between(2, 12));
            burstEnd = step + Between(6, 30);
        } else if (r < 70) {
            Press(onPad, kEnter, Chance(0.5) ? SDL_CONTROLLER_BUTTON_START : SDL_CONTROLLER_BUTTON_A, Between(2, 8));
            burstEnd = step + Between(20, 90);
        } else if (r < 82) {
            Press(onPad, kEscape, SDL_CONTROLLER_BUTTON_Y, Between(2, 8));
            burstEnd = step + Between(20, 90);
        } else if (r < 94) {
            Hold(Held::kKey, kOtherKeys[Between(0, int(std::size(kOtherKeys)) - 1)], Between(2, 10));
            burstEnd = step + Between(4, 20);
        } else {
            MouseBurst();
            burstEnd = step + Between(10, 40);
        }
    }

    void MouseBurst()
    {
        SDL_Window* window = SDL_GetMouseFocus();
        if (window == nullptr) window = SDL_GetKeyboardFocus();
        int w = 640, h = 360;
        if (window != nullptr) SDL_GetWindowSize(window, &w, &h);
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = Between(0, std::max(w - 1, 0));
        e.motion.y = Between(0, std::max(h - 1, 0));
        SDL_PushEvent(&e);
        if (!Chance(0.5)) return;
        const int x = e.motion.x, y = e.motion.y;
        for (const uint32_t type : {uint32_t(SDL_MOUSEBUTTONDOWN), uint32_t(SDL_MOUSEBUTTONUP)}) {
            SDL_Event b{};
            b.type = type;
            b.button.button = SDL_BUTTON_LEFT;
            b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            b.button.clicks = 1;
            b.button.x = x;
            b.button.y = y;
            SDL_PushEvent(&b);
        }
    }

    void Step(const char* room)
    {
        ++step;
        if (!padTried) AttachPad();
        for (size_t i = 0; i < held.size();) {
            if (held[i].releaseStep <= step) {
                SetControl(held[i], false);
                held[i] = held.back();
                held.pop_back();
            } else {
                ++i;
            }
        }
        if (step < burstEnd) return;
        const bool onPad = Chance(0.35);
        if (std::strcmp(room, "rm_race") == 0) RaceBurst(onPad);
        else MenuBurst(onPad, std::strcmp(room, "rm_select") == 0 || std::strcmp(room, "rm_chasemenu") == 0 ||
                                  std::strcmp(room, "rm_lanmenu") == 0);
    }
};

// ---------------------------------------------------------------- the run

struct Soak {
    bool on = false;
    double seconds = 0.0;
    double interval = 60.0;
    double racesFrom = 0.0;                       // seconds into the run before a race may start
    FILE* csv = nullptr;
    Driver driver;
    Clock::time_point start, nextRow;
    bool started = false, ended = false, errorSeen = false;
    int64_t frames = 0;
    // Steps since the last row.
    int64_t rowSteps = 0, rowMicros = 0, rowWorst = 0;
    int urlsOpened = 0, quits = 0;
    int32_t room = -1;                            // the room of the last step
    std::vector<std::pair<std::string, int>> visits;   // entries per room, in order of first entry
};
Soak s_soak;

double EnvNumber(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text ? value : fallback;
}

bool CountUrl(const char*)
{
    ++s_soak.urlsOpened;
    return true;
}

void IgnoreEnd() { ++s_soak.quits; }

const char* RoomNow() { return Run_Room != nullptr ? Room_Name(Current_Room) : ""; }

void WriteRow()
{
#if defined(__SANITIZE_ADDRESS__)
    // To see what grows: the live heap by allocation stack, beside each row.
    if (std::getenv("TW_SOAK_HEAP_PROFILE") != nullptr) {
        std::fprintf(stderr, "=== heap profile at step %lld\n", (long long)s_soak.frames);
        __sanitizer_print_memory_profile(95, 40);
    }
#endif
    const Figures f = Measure();
    const double t = std::chrono::duration<double>(Clock::now() - s_soak.start).count();
    const double mean = s_soak.rowSteps > 0 ? double(s_soak.rowMicros) / double(s_soak.rowSteps) / 1000.0 : 0.0;
    std::fprintf(s_soak.csv, "%.1f,%lld,%s,%ld,%ld,%ld,%ld,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%.3f,%.3f,%d\n", t,
                 (long long)s_soak.frames, RoomNow(), f.rssKb, f.trackedKb, f.bucketPagesKb, f.bucketUsedKb, f.gcObjects, f.gcLive, f.gcSlots, f.instances, f.textures, f.surfaces, f.sounds,
                 f.voices, f.buffers, f.structures, mean, double(s_soak.rowWorst) / 1000.0, s_soak.quits);
    std::fflush(s_soak.csv);
    s_soak.rowSteps = s_soak.rowMicros = s_soak.rowWorst = 0;
}

}  // namespace

bool Soak_Begin()
{
    s_soak = Soak{};
    s_soak.seconds = EnvNumber("TW_SOAK_SECONDS", 0.0);
    if (s_soak.seconds <= 0.0) return false;
    s_soak.interval = std::max(1.0, EnvNumber("TW_SOAK_INTERVAL", 60.0));
    s_soak.racesFrom = EnvNumber("TW_SOAK_RACES_FROM", 0.0);
    s_soak.driver.rng.seed(uint32_t(EnvNumber("TW_SOAK_SEED", 1.0)));
    const char* path = std::getenv("TW_SOAK_CSV");
    s_soak.csv = std::fopen(path != nullptr && *path != '\0' ? path : "soak.csv", "w");
    if (s_soak.csv == nullptr) {
        std::perror("soak: the CSV");
        return false;
    }
    std::fprintf(s_soak.csv,
                 "seconds,frames,room,rss_kb,tracked_kb,bucket_pages_kb,bucket_used_kb,gc_objects,gc_live,gc_slots,instances,textures,surfaces,sounds,voices,"
                 "buffers,ds,step_ms_mean,step_ms_max,quits\n");
    std::fflush(s_soak.csv);
    s_soak.on = true;
    g_pOpenURL = CountUrl;
    g_pGameEndOverride = IgnoreEnd;
    return true;
}

void Soak_Step(int64_t stepMicros)
{
    if (!s_soak.on || s_soak.ended) return;
    const Clock::time_point now = Clock::now();
    if (!s_soak.started) {
        s_soak.started = true;
        s_soak.start = now;
        s_soak.nextRow = now;
    }
    ++s_soak.frames;
    ++s_soak.rowSteps;
    s_soak.rowMicros += stepMicros;
    s_soak.rowWorst = std::max(s_soak.rowWorst, stepMicros);
    if (Display_Error_Occurred && !s_soak.errorSeen) {
        s_soak.errorSeen = true;
        return;                                   // the error ends the game; Soak_End reports it
    }
    if (now >= s_soak.nextRow) {
        WriteRow();
        s_soak.nextRow += std::chrono::microseconds(int64_t(s_soak.interval * 1e6));
    }
    if (Run_Room != nullptr && Current_Room != s_soak.room) {
        s_soak.room = Current_Room;
        const std::string name = RoomNow();
        auto seen = std::find_if(s_soak.visits.begin(), s_soak.visits.end(),
                                 [&](const std::pair<std::string, int>& v) { return v.first == name; });
        if (seen == s_soak.visits.end()) s_soak.visits.emplace_back(name, 1);
        else ++seen->second;
    }
    if (std::chrono::duration<double>(now - s_soak.start).count() >= s_soak.seconds) {
        Shell_RequestClose();
        return;
    }
    s_soak.driver.racesAllowed = std::chrono::duration<double>(now - s_soak.start).count() >= s_soak.racesFrom;
    s_soak.driver.Step(RoomNow());
}

void Soak_End()
{
    if (!s_soak.on || s_soak.ended) return;
    s_soak.ended = true;
    s_soak.driver.ReleaseAll();
    s_soak.driver.DetachPad();
    // The last row, unless one was written just now.
    if (s_soak.started && s_soak.rowSteps > 0) WriteRow();
    if (Display_Error_Occurred) {
        std::string text = Display_Error_Message.Kind() == VALUE_STRING ? QFGetString(&Display_Error_Message, 0) : "";
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::fprintf(s_soak.csv, "# error: %s\n", text.c_str());
    } else if (!s_soak.started) {
        std::fprintf(s_soak.csv, "# error: the game never ran\n");
    } else {
        std::string rooms;
        for (const auto& [name, entries] : s_soak.visits) rooms += " " + name + " " + std::to_string(entries);
        std::fprintf(s_soak.csv, "# completed: %d quits ignored, %d URLs not opened; rooms entered:%s\n", s_soak.quits,
                     s_soak.urlsOpened, rooms.c_str());
    }
    std::fclose(s_soak.csv);
    s_soak.csv = nullptr;
    g_pGameEndOverride = nullptr;
    g_pOpenURL = Backend::OpenURL;
}
