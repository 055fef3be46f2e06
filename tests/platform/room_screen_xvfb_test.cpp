// roomdraw_runner, the runner's executable with the room-drawing fixture game's compiled
// code linked in (tests/roomdraw/fixture_code), plays that game (tests/data/roomdraw) on
// a private Xvfb screen. The game's Create event makes the window 1024 x 768, so the
// header's 320 x 224 application surface is presented 1024 x 716.8 at y = 25.6 with
// the window colour of the frame's one clear above and below it. The whole screen,
// grabbed with ImageMagick's import, is compared with room_first_screen.png, which
// make_screen_reference.py composed with Pillow from the same PNGs. The mover's rows
// are left out there: its place when the screen is grabbed is not known, so the test
// samples those rows back to room pixels, finds the mover's sprite on its track with
// its text above it, and compares the rest of the rows with the still room. The
// cursor sprite the Create event set is looked for where xdotool moved the pointer.
// The text element, wrapped in a frame it overflows to the right and below, is
// checked to end a pixel past its frame, as the stencil clips it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/game_data_writer.h"
#include "gamedata/manifest.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "support/png_pixels.h"
#include "support/suite_paths.h"

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;   // as XServer's screen and the game's window
constexpr int kRoomW = 320, kRoomH = 224;        // the application surface
constexpr double kSurfaceTop = 25.6, kScale = double(kScreenW) / kRoomW;
// As make_fixture_game.py: the mover's row, its sprite's origin and its text box.
constexpr int kMoverY = 100, kShipOriginX = 8, kShipOriginY = 6;
constexpr int kTextLeft = -8, kTextTop = -26, kTextRight = 56, kTextBottom = -8;
constexpr int kFar = 16;                          // a channel off by more than this differs
// As make_fixture_game.py: the text element, its frame and the box its wrapped lines
// would cover unclipped (a word wider than the frame, five lines of 12 pixels).
constexpr int kClipX = 200, kClipY = 150, kFrameW = 84, kFrameH = 30, kBlockW = 110, kBlockH = 60;
constexpr uint8_t kClipColour[3] = {255, 96, 224};

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * w + x) * 4]; }
};

bool ReadPng(const std::string& path, Image* out)
{
    out->rgba = PngPixels(ReadFileText(path), &out->w, &out->h);
    return !out->rgba.empty();
}

bool Within(const uint8_t* a, const uint8_t* b, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
    return true;
}

bool Near(const uint8_t* a, const uint8_t* b) { return Within(a, b, kFar); }

struct Box {
    int x0, y0, x1, y1;                           // x1, y1 exclusive
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct Difference {
    long compared = 0, far = 0;
    int firstFarX = -1, firstFarY = -1;
};

// Where the expected image is opaque and outside the boxes left out. The rows and
// columns at the edges of scaled pixels may fall either way: a pixel that matches an
// expected neighbour passes.
Difference Compare(const Image& got, const Image& expected, const std::vector<Box>& leftOut)
{
    Difference d;
    for (int y = 0; y < expected.h; ++y) {
        for (int x = 0; x < expected.w; ++x) {
            if (expected.At(x, y)[3] == 0) continue;
            if (std::any_of(leftOut.begin(), leftOut.end(), [&](const Box& b) { return b.Holds(x, y); })) continue;
            ++d.compared;
            bool ok = false;
            for (auto [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < expected.w && ny < expected.h && expected.At(nx, ny)[3] != 0)
                    ok = ok || Near(got.At(x, y), expected.At(nx, ny));
            }
            if (!ok && d.far++ == 0) {
                d.firstFarX = x;
                d.firstFarY = y;
            }
        }
    }
    return d;
}

// The application surface's pixels read back from the screen: each room pixel at the
// centre of the screen pixels it was scaled to.
Image SampleRoom(const Image& screen)
{
    Image room;
    room.w = kRoomW;
    room.h = kRoomH;
    room.rgba.resize(size_t(kRoomW) * kRoomH * 4);
    for (int y = 0; y < kRoomH; ++y)
        for (int x = 0; x < kRoomW; ++x) {
            const int sx = int(std::floor((x + 0.5) * kScale)), sy = int(std::floor(kSurfaceTop + (y + 0.5) * kScale));
            std::copy_n(screen.At(sx, sy), 4, &room.rgba[(size_t(y) * kRoomW + x) * 4]);
        }
    return room;
}

// Whether every opaque pixel of the sprite is there at (x, y) of the image.
bool SpriteAt(const Image& image, const Image& sprite, int x, int y)
{
    if (x < 0 || y < 0 || x + sprite.w > image.w || y + sprite.h > image.h) return false;
    for (int j = 0; j < sprite.h; ++j)
        for (int i = 0; i < sprite.w; ++i)
            if (sprite.At(i, j)[3] == 255 && !Near(image.At(x + i, y + j), sprite.At(i, j))) return false;
    return true;
}

struct Mover {
    int x = -1;                                   // room x of the mover; -1: not found whole
    long stillDiffers = 0;                        // track pixels outside its sprite and text unlike the still room
    int textLit = 0;                              // white pixels in its text box
};

// Finds the mover's sprite on its track in the sampled room.
Mover FindMover(const Image& room, const Image& still, const Image& ship)
{
    Mover m;
    const int top = kMoverY - kShipOriginY;
    for (int x = 0; x + ship.w <= kRoomW && m.x < 0; ++x)
        if (SpriteAt(room, ship, x, top)) m.x = x + kShipOriginX;
    if (m.x < 0) return m;
    const Box sprite{m.x - kShipOriginX, top, m.x - kShipOriginX + ship.w, top + ship.h};
    const Box text{m.x + kTextLeft, kMoverY + kTextTop, m.x + kTextRight, kMoverY + kTextBottom};
    for (int y = kMoverY + kTextTop; y < top + ship.h; ++y)
        for (int x = 0; x < kRoomW; ++x) {
            const uint8_t* p = room.At(x, y);
            if (text.Holds(x, y)) m.textLit += p[0] == 255 && p[1] == 255 && p[2] == 255;
            else if (!sprite.Holds(x, y) && !Near(p, still.At(x, y))) ++m.stillDiffers;
        }
    return m;
}

struct TextClip {
    int inside = 0;                               // text pixels within the frame (and its extra pixel)
    int outside = 0;                              // text pixels past it: the clip failed
    int unlike = 0;                               // pixels of the box unlike the still room
};

// The text element's box in the sampled room: its text stops a pixel past the frame's
// right and bottom, and it equals the still room, which Pillow drew with the same
// glyph strip: exactly, but for a grey level or so where a glyph meets the background.
TextClip CheckTextClip(const Image& room, const Image& still)
{
    constexpr int kGlyphEdge = 4;
    TextClip t;
    const Box frame{kClipX, kClipY, kClipX + kFrameW + 1, kClipY + kFrameH + 1};
    const auto isText = [&](int x, int y) { return Within(still.At(x, y), kClipColour, 0); };
    for (int y = kClipY; y < kClipY + kBlockH; ++y)
        for (int x = kClipX; x < kClipX + kBlockW; ++x) {
            const uint8_t* p = room.At(x, y);
            if (Near(p, kClipColour)) ++(frame.Holds(x, y) ? t.inside : t.outside);
            const bool text = isText(x, y);
            const bool edge = isText(x - 1, y) != text || isText(x + 1, y) != text || isText(x, y - 1) != text ||
                              isText(x, y + 1) != text;
            t.unlike += !Within(p, still.At(x, y), edge ? kGlyphEdge : 0);
        }
    return t;
}

pid_t StartRunner(const std::string& gamePath, const std::string& logPath)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        freopen(logPath.c_str(), "w", stdout);
        freopen(logPath.c_str(), "a", stderr);
        execl(TW_ROOMDRAW_RUNNER_EXE, TW_ROOMDRAW_RUNNER_EXE, "-noaudio", "-game", gamePath.c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

// SIGTERM, then SIGKILL if it is still there after a few seconds.
void EndRunner(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

class RoomOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        m_savedDisplay = display ? display : "";
        std::string why;
        if (!m_server.Start(&why)) GTEST_SKIP() << why;
        for (const char* tool : {"/usr/bin/import", "/usr/bin/xdotool"})
            if (access(tool, X_OK) != 0) GTEST_SKIP() << "no " << tool;
        m_dir = ProcessTempFolder("tw_roomshot_");
    }
    void TearDown() override
    {
        if (m_runner > 0) EndRunner(m_runner);
        m_server.Stop();
        if (m_savedDisplay.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", m_savedDisplay.c_str(), 1);
    }

    // Grabs the screen every half second until done() accepts the grab or the time is
    // up; false when the runner ended first. Before each grab the pointer is moved to
    // the box's corner through a pixel beside it, so that the runner sees it move once
    // its window is there: before that it knows no position.
    bool GrabUntil(int seconds, const Box& pointer, const std::function<bool(const Image&)>& done)
    {
        const std::string shot = m_dir + "/screen.png";
        const std::string move = "xdotool mousemove " + std::to_string(pointer.x0 + 1) + " " +
                                 std::to_string(pointer.y0) + " mousemove " + std::to_string(pointer.x0) + " " +
                                 std::to_string(pointer.y0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            XServer::Run(move);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (waitpid(m_runner, nullptr, WNOHANG) == m_runner) {
                m_runner = 0;
                return false;
            }
            std::remove(shot.c_str());
            XServer::Run("/usr/bin/import -window root png32:" + shot);
            Image got;
            if (!ReadPng(shot, &got) || got.w != kScreenW || got.h != kScreenH) continue;
            m_last = std::move(got);
            if (done(m_last)) break;
        }
        return true;
    }

    XServer m_server;
    std::string m_savedDisplay, m_dir;
    pid_t m_runner = 0;
    Image m_last;
};

TEST_F(RoomOnX, TheRoomIsPresentedAspectKeptWithTheMoverOnItsTrackAndTheCursorAtThePointer)
{
    const std::string data = std::string(TW_TEST_DATA) + "/roomdraw/";
    Image expected, still, ship, star;
    for (auto [name, image] : {std::pair{"room_first_screen.png", &expected}, {"room_first_still.png", &still},
                               {"ship.png", &ship}, {"star.png", &star}})
        ASSERT_TRUE(ReadPng(data + name, image)) << name;
    ASSERT_EQ(expected.w, kScreenW);
    ASSERT_EQ(expected.h, kScreenH);

    const std::string gamePath = m_dir + "/fixture.ios", logPath = m_dir + "/runner.log";
    gamedata::WriteGameFile(gamedata::LoadManifest(data + "fixture_game.json"), gamePath);
    // The cursor sprite is drawn where the pointer is: first left out of the comparison,
    // then looked for after a move.
    const Box before{1015, 4, 1024, 12}, after{600, 400, 608, 408};

    m_runner = StartRunner(gamePath, logPath);
    ASSERT_GT(m_runner, 0);
    // The sanitized runner takes a few seconds to its first frame.
    Difference shown;
    ASSERT_TRUE(GrabUntil(40, before, [&](const Image& got) {
        shown = Compare(got, expected, {before});
        return shown.far == 0;
    })) << "the runner ended early:\n" << ReadFileText(logPath);
    ASSERT_EQ(m_last.w, kScreenW) << "no screen grab";
    EXPECT_GT(shown.compared, 650000);
    ASSERT_EQ(shown.far, 0) << "first at (" << shown.firstFarX << ", " << shown.firstFarY << ")";

    Difference moved;
    bool cursor = false;
    Mover mover;
    ASSERT_TRUE(GrabUntil(20, after, [&](const Image& got) {
        moved = Compare(got, expected, {after});
        cursor = SpriteAt(got, star, after.x0, after.y0);
        mover = FindMover(SampleRoom(got), still, ship);
        return moved.far == 0 && cursor && mover.x >= 0;
    })) << "the runner ended early:\n" << ReadFileText(logPath);
    EXPECT_TRUE(cursor) << "no cursor sprite at the pointer";
    EXPECT_EQ(moved.far, 0) << "first at (" << moved.firstFarX << ", " << moved.firstFarY << ")";
    ASSERT_GE(mover.x, 0) << "no mover on its track";
    EXPECT_EQ(mover.stillDiffers, 0) << "the mover at " << mover.x;
    EXPECT_GT(mover.textLit, 10) << "no text above the mover at " << mover.x;

    const TextClip text = CheckTextClip(SampleRoom(m_last), still);
    EXPECT_GT(text.inside, 400) << "no text in its frame";
    EXPECT_EQ(text.outside, 0) << "text past its frame";
    EXPECT_EQ(text.unlike, 0) << "the text element's box differs from the still room";
}

}  // namespace
