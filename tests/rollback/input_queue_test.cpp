// Input queues and the synchroniser: frame delay and padding, generations,
// prediction and the first wrong frame, the prediction barrier and rollbacks.
#include <gtest/gtest.h>

#include <vector>

#include "rollback/rollback_input_queue.h"
#include "rollback/rollback_sync.h"
#include "rollback/toy_game.h"

using namespace Rollback;

namespace {

// Feeds hand-built inputs to an InputQueue on its own, or to a Sync driven by a small toy game,
// and compares the outcome with exact frame numbers. The queue tests stamp generation and frame
// themselves, while the Sync tests build each local input with frame 0 and move the frame count
// with IncrementFrame. SyncedGame ties a Recorder to its Sync, so frames re-run during a rollback
// come back through Recorder::advance_frame and move that same count. A normal frame runs in a
// fixed order: add the inputs, call SynchronizeInputs where predictions matter, step the game's
// frame, then call IncrementFrame.
GameInput In(int generation, int frame, uint8_t value, int size = 1)
{
    uint8_t bytes[GAMEINPUT_MAX_BYTES] = {value};
    GameInput g;
    g.init(bytes, size);
    g.generation = generation;
    g.frame = frame;
    return g;
}

TEST(RollbackInputQueue, DelayPadsTheFirstFrames)
{
    InputQueue q(1);
    q.Init(0, 1);
    q.SetFrameDelay(3);
    GameInput first = In(0, 0, 0x5A);
    // With a delay of 3 the input of frame 0 is stored at 0 + 3 = 3, so one call returns four
    // entries: zero padding for frames 0 to 2, then the input itself.
    const std::vector<GameInput> stored = q.AddInput(first);
    ASSERT_EQ(stored.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[size_t(i)].frame, i);
        EXPECT_EQ(stored[size_t(i)].bits[0], 0);
    }
    EXPECT_EQ(stored[3].frame, 3);
    EXPECT_EQ(stored[3].bits[0], 0x5A);
    EXPECT_EQ(q.GetLastConfirmedFrame(), 3);
}

TEST(RollbackInputQueue, NewGenerationPadsWithZeroes)
{
    InputQueue q(1);
    q.Init(0, 1);
    // Frames 0 to 7 hold 0xFF, so padding copied from the last input would show up as 0xFF where
    // the test expects 0.
    for (int f = 0; f < 8; ++f) {
        GameInput in = In(0, f, 0xFF);
        q.AddInput(in);
    }
    q.SetFrameDelay(2);
    GameInput in = In(8, 8, 0x11);  // generation 8 from frame 8, delayed to 10
    const std::vector<GameInput> stored = q.AddInput(in);
    ASSERT_EQ(stored.size(), 3u);  // 8 and 9 padded, 10 the input
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(stored[size_t(i)].frame, 8 + i);
        EXPECT_EQ(stored[size_t(i)].generation, 8);
        EXPECT_EQ(stored[size_t(i)].bits[0], 0);
    }
    EXPECT_EQ(stored[2].frame, 10);
    EXPECT_EQ(stored[2].bits[0], 0x11);
}

TEST(RollbackInputQueue, LoweredDelayDropsInput)
{
    InputQueue q(1);
    q.Init(0, 1);
    q.SetFrameDelay(4);
    GameInput a = In(0, 0, 1);
    q.AddInput(a);  // lands at 4
    q.SetFrameDelay(1);
    GameInput b = In(0, 1, 2);  // would land at 2
    // The queue already reaches frame 4, so an input for frame 2 would go backwards; the empty
    // result tells the caller that nothing was stored.
    EXPECT_TRUE(q.AddInput(b).empty());
}

TEST(RollbackInputQueue, FrameDelayNormalisation)
{
    // The first three rows go through SetFrameDelay: -1 gives 5, 0 gives 1 and 50 is cut to 20.
    // The last two go through AdjustFrameDelay from a delay of 5: a call with 20 moves it to 10,
    // and one with 7 leaves it at 5.
    struct Case {
        int start, call, expected;
        bool adjust;
    } cases[] = {{0, -1, 5, false}, {3, 0, 1, false}, {0, 50, 20, false}, {5, 20, 10, true}, {5, 7, 5, true}};
    for (const Case& c : cases) {
        InputQueue q(1);
        q.Init(0, 1);
        q.SetFrameDelay(c.start);
        if (c.adjust)
            q.AdjustFrameDelay(c.call);
        else
            q.SetFrameDelay(c.call);
        EXPECT_EQ(q.GetFrameDelay(), c.expected) << c.start << " " << c.call;
    }
}

TEST(RollbackInputQueue, PredictionRightEndsPredictingWrongMarksOnce)
{
    InputQueue q(1);
    q.Init(0, 1);
    GameInput a = In(0, 0, 0x10);
    q.AddInput(a);
    GameInput out;
    // True means the queue holds the real input of that frame; false with a filled out means a
    // prediction.
    EXPECT_TRUE(q.GetInput(0, 0, &out));
    EXPECT_FALSE(q.GetInput(0, 1, &out));  // predicted from frame 0
    EXPECT_EQ(out.bits[0], 0x10);
    GameInput right = In(0, 1, 0x10);
    q.AddInput(right);
    EXPECT_EQ(q.GetFirstIncorrectFrame(), -1);
    EXPECT_TRUE(q.GetInput(0, 2, &out) == false);  // predicting again from frame 1
    // Frame 3 is asked for as well, so both 2 and 3 are predicted as 0x10 and both real inputs
    // below turn out different. The mark must stay on 2, the earlier one, since everything from
    // there on ran on wrong input.
    EXPECT_FALSE(q.GetInput(0, 3, &out));
    GameInput wrong = In(0, 2, 0x20);
    q.AddInput(wrong);
    EXPECT_EQ(q.GetFirstIncorrectFrame(), 2);
    GameInput wrong2 = In(0, 3, 0x30);
    q.AddInput(wrong2);
    EXPECT_EQ(q.GetFirstIncorrectFrame(), 2);
    // The reset clears the mark, and frame 3 is then served from its stored input 0x30 instead of
    // the earlier guess 0x10.
    q.ResetPredictionAfter(2);
    EXPECT_EQ(q.GetFirstIncorrectFrame(), -1);
    EXPECT_TRUE(q.GetInput(0, 3, &out));
    EXPECT_EQ(out.bits[0], 0x30);
}

TEST(RollbackInputQueue, BeforeTheStartFrameOutIsUntouched)
{
    InputQueue q(1);
    q.Init(0, 1);
    q.SetLastAddedFrame(99);
    GameInput out = In(7, 7, 0xEE);
    // False is returned here too, so the return value alone does not tell a prediction from a
    // frame before the queue's start at 100.
    EXPECT_FALSE(q.GetInput(0, 50, &out));
    EXPECT_EQ(out.bits[0], 0xEE);
    EXPECT_EQ(out.frame, 7);
}

// A player joining at frame 500: the queue ends on frame 499 in the game's generation,
// so the first real input is checked against what was predicted for it.
TEST(RollbackInputQueue, AJoinersFirstInputIsCheckedAgainstThePrediction)
{
    InputQueue q(1);
    q.Init(3, 1);
    q.SetLastAddedFrame(499);
    q.SetLastAddedGenerationForFrame(0, 499);
    GameInput out;
    EXPECT_FALSE(q.GetInput(0, 500, &out));
    // With no real input to repeat, the prediction is zero; 0x42 then differs from it and marks
    // frame 500.
    EXPECT_EQ(out.bits[0], 0);
    GameInput first = In(0, 500, 0x42);
    ASSERT_TRUE(q.AcceptsRemote(first));
    q.AddInput(first);
    EXPECT_EQ(q.GetFirstIncorrectFrame(), 500);
}

TEST(RollbackGameInput, DescribesBitsLeastSignificantFirst)
{
    GameInput g = In(2, 5, 0x01, 2);
    char text[128];
    g.desc(text, sizeof text);
    EXPECT_STREQ(text, "(gen: 2, frame: 5, size: 2, bits: 10000000 00000000)");
    // The short form drops generation and frame and has no space after "size:", which the exact
    // comparison pins down.
    g.desc(text, sizeof text, false);
    EXPECT_STREQ(text, "(size:2, bits: 10000000 00000000)");
}

// A listener that only keeps states: the synchroniser's own behaviour.
struct Recorder : toy::Game {
    // The base class needs a Session reference; one static instance serves all recorders and
    // outlives them.
    static Session& Unused()
    {
        static Session session;
        return session;
    }
    Recorder() : toy::Game(Unused(), 2, 1) {}
    // Must be set before any rollback, because advance_frame dereferences it; SyncedGame does so
    // in its constructor.
    Sync* sync = nullptr;
    bool refuse_loads = false;
    bool load_game_state(unsigned char* buf, int size, unsigned char* extra, int extra_size) override
    {
        // A refusal skips the base class, so the game's state and its count of loads stay as they
        // were.
        return !refuse_loads && toy::Game::load_game_state(buf, size, extra, extra_size);
    }
    // The tests step normal frames by hand, so advances counts only the frames re-run by a
    // rollback.
    bool advance_frame() override
    {
        ++advances;
        ++state.frame;
        sync->IncrementFrame();
        return true;
    }
};

// A recorder game joined to a sync of its own for players players, 8 frames of prediction.
struct SyncedGame {
    explicit SyncedGame(int players)
    {
        // This points into the same object, so a copied SyncedGame would still drive the
        // original's Sync.
        game.sync = &sync;
        sync.Init({&game, 8, players, 1});
    }
    Recorder game;
    ConnectStatus status[4];
    // Declared last, so it is built after the status array it is given and destroyed before both
    // that array and the game.
    Sync sync{status};
};

TEST(RollbackSync, PredictionBarrier)
{
    SyncedGame synced(2);
    Sync& sync = synced.sync;
    std::vector<bool> active{true, true};
    GameInput remote = In(0, 0, 0);
    for (int f = 0; f <= 2; ++f) {
        remote.frame = f;
        sync.AddRemoteInput(1, remote);
    }
    int accepted = 0;
    for (int f = 0; f < 12; ++f) {
        GameInput local = In(0, 0, 1);
        // Leaving before IncrementFrame keeps the frame count on the refused frame, 10, which is 8
        // past the remote player's last frame 2. The repeated call below is therefore refused as
        // well, making two rejections.
        if (sync.AddLocalInput(0, local, active, nullptr) != 0) break;
        ++accepted;
        sync.IncrementFrame();
    }
    EXPECT_EQ(accepted, 10);  // frame counts 0 to 9
    EXPECT_EQ(sync.GetFrameCount(), 10);
    GameInput local = In(0, 0, 1);
    EXPECT_EQ(sync.AddLocalInput(0, local, active, nullptr), kResultPredictionBarrier);
    EXPECT_EQ(sync.RejectedInputs(), 2);
}

// A player who has sent nothing yet holds the barrier at frame count 8, whichever
// index the silent player has.
TEST(RollbackSync, PredictionBarrierWaitsForAPlayerWhoSentNothing)
{
    for (const int local_player : {0, 1}) {
        SyncedGame synced(2);
        Sync& sync = synced.sync;
        std::vector<bool> active{true, true};
        int accepted = 0;
        for (int f = 0; f < 30; ++f) {
            GameInput local = In(0, 0, 1);
            if (sync.AddLocalInput(local_player, local, active, nullptr) != 0) break;
            ++accepted;
            sync.IncrementFrame();
        }
        EXPECT_EQ(accepted, 8) << "local player " << local_player;  // frame counts 0 to 7
        // The last complete frame is -1, not 0. Frame count 7 is already 8 past it and is still
        // accepted; the first refusal comes at 8.
        EXPECT_EQ(sync.GetMinFrameWithAllInputs(active), -1) << "local player " << local_player;
        EXPECT_EQ(sync.RejectedInputs(), 1) << "local player " << local_player;
    }
}

TEST(RollbackSync, WrongPredictionRollsBackToItsFrame)
{
    SyncedGame synced(2);
    Recorder& game = synced.game;
    Sync& sync = synced.sync;
    std::vector<bool> active{true, true};
    uint8_t values[2];
    for (int f = 0; f < 9; ++f) {
        GameInput local = In(0, 0, 1);
        sync.AddLocalInput(0, local, active, nullptr);
        if (f < 5) {
            GameInput r = In(0, f, 0);
            sync.AddRemoteInput(1, r);
        }
        // This is where the queues are asked for the frame's inputs, so frames 5 to 8 get a
        // predicted 0 for player 1; without it there would be no prediction to prove wrong.
        sync.SynchronizeInputs(values, 2);
        ++game.state.frame;
        sync.IncrementFrame();
    }
    GameInput r = In(0, 5, 0x44);  // predicted 0
    sync.AddRemoteInput(1, r);
    EXPECT_EQ(sync.Queue(1).GetFirstIncorrectFrame(), 5);
    game.advances = 0;
    sync.CheckSimulation();
    // Frames 5, 6, 7 and 8 are re-run, 9 - 5 = 4, which brings the frame count back to 9 after a
    // single load.
    EXPECT_EQ(game.advances, 4);
    EXPECT_EQ(sync.TotalRollbackFrames(), 4);
    EXPECT_EQ(sync.GetFrameCount(), 9);
    EXPECT_EQ(game.loads, 1);
}

// A state the listener refuses restores nothing: the frame count stays, nothing re-runs,
// and the wrong prediction is still there for the next check.
TEST(RollbackSync, ARefusedLoadKeepsTheFrameCount)
{
    SyncedGame synced(2);
    Recorder& game = synced.game;
    Sync& sync = synced.sync;
    std::vector<bool> active{true, true};
    uint8_t values[2];
    for (int f = 0; f < 9; ++f) {
        GameInput local = In(0, 0, 1);
        sync.AddLocalInput(0, local, active, nullptr);
        if (f < 5) {
            GameInput r = In(0, f, 0);
            sync.AddRemoteInput(1, r);
        }
        sync.SynchronizeInputs(values, 2);
        ++game.state.frame;
        sync.IncrementFrame();
    }
    GameInput r = In(0, 5, 0x44);
    sync.AddRemoteInput(1, r);
    game.advances = 0;
    game.refuse_loads = true;
    sync.CheckSimulation();
    EXPECT_EQ(sync.GetFrameCount(), 9);
    // The last saved frame must not slip back to 5, as the game never returned to that state.
    EXPECT_EQ(sync.GetLastSavedFrameNumber(), 9);
    EXPECT_EQ(game.advances, 0);
    EXPECT_EQ(sync.TotalRollbackFrames(), 0);
    EXPECT_FALSE(sync.InRollback());
    EXPECT_EQ(sync.Queue(1).GetFirstIncorrectFrame(), 5);
    // The mark on frame 5 survived the refusal, so the same check now rolls back in full with no
    // new input needed.
    game.refuse_loads = false;
    sync.CheckSimulation();
    EXPECT_EQ(game.advances, 4);
    EXPECT_EQ(sync.GetFrameCount(), 9);
    EXPECT_EQ(game.loads, 1);
}

// An input the queue cannot take in order (as a forged peer message carries) is
// dropped and leaves the queue as it was; the next input in order still goes in.
TEST(RollbackSync, ReceivedInputsOutOfOrderAreDropped)
{
    SyncedGame synced(2);
    Sync& sync = synced.sync;
    for (int f = 0; f <= 2; ++f) {
        GameInput r = In(0, f, 0);
        sync.AddRemoteInput(1, r);
    }
    const InputQueue& queue = sync.Queue(1);
    const int last_added = queue.GetLastAddedFrame();
    ASSERT_EQ(queue.GetLastUserAddedFrame(), 2);
    // The next frame in order is 3. Each case breaks one rule: 5 skips two frames, the second has
    // the right frame but two bytes where the Sync was set up for one, and -4 is no valid frame.
    struct Case {
        const char* what;
        GameInput input;
    } cases[] = {
        {"a gap after the last frame", In(0, 5, 1)},
        {"another input size", In(0, 3, 1, 2)},
        {"a negative frame", In(0, -4, 1)},
    };
    for (Case& c : cases) {
        sync.AddRemoteInput(1, c.input);
        EXPECT_EQ(queue.GetLastAddedFrame(), last_added) << c.what;
        EXPECT_EQ(queue.GetLastUserAddedFrame(), 2) << c.what;
        EXPECT_EQ(queue.GetFirstIncorrectFrame(), GameInput::NullFrame) << c.what;
    }
    GameInput next = In(0, 3, 0);
    sync.AddRemoteInput(1, next);
    EXPECT_EQ(queue.GetLastUserAddedFrame(), 3);
}

TEST(RollbackSync, SyncOnFrameStartsAGeneration)
{
    SyncedGame synced(1);
    Sync& sync = synced.sync;
    std::vector<bool> active{true};
    for (int f = 0; f < 100; ++f) {
        GameInput local = In(0, 0, 1);
        sync.AddLocalInput(0, local, active, nullptr);
        sync.IncrementFrame();
    }
    GameInput local = In(0, 0, 1);
    // Added without IncrementFrame, so the frame count is still 100 when SyncOnFrame runs; the new
    // generation is 101 and frame 100 is confirmed.
    sync.AddLocalInput(0, local, active, nullptr);
    ASSERT_TRUE(sync.SyncOnFrame(true, active));
    EXPECT_EQ(sync.GetCurrentGeneration(), 101);
    EXPECT_EQ(sync.GetLastConfirmedFrame(), 100);
    const int before = sync.Queue(0).GetLastAddedFrame();
    // Frame 101 belongs to the new generation, but this input carries generation 100, so it is
    // dropped and the queue's end does not move.
    GameInput old = In(100, 101, 9);
    sync.AddRemoteInput(0, old);
    EXPECT_EQ(sync.Queue(0).GetLastAddedFrame(), before);
}

}  // namespace
