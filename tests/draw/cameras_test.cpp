// Cameras and the manager without a GL context: ids and list growth, saved records
// that round-trip byte for byte and damaged ones refused with nothing lost,
// following a target, the 2-D camera cache, and what the renderer is told of the
// active camera's kind.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "draw/texture_draw.h"
#include "gfx/frame_timing.h"
#include "gfx/qf_matrix.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "support/gc_support.h"
#include "support/room_support.h"

namespace {

class Cameras : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_CM;
        g_CM = new CCameraManager;
        ClearCameraCache();
    }
    void TearDown() override
    {
        delete g_CM;
        g_CM = m_saved;
        ClearCameraCache();
        GraphicsPerf::ms_frameCount = 0;
    }
    CCameraManager* m_saved = nullptr;
};

TEST_F(Cameras, IdsAreTheSmallestFreeSlots)
{
    EXPECT_EQ(g_CM->CreateCamera()->GetID(), 0);
    EXPECT_EQ(g_CM->CreateCamera()->GetID(), 1);
    EXPECT_EQ(g_CM->Capacity(), 2);
    EXPECT_EQ(g_CM->CreateCamera()->GetID(), 2);
    EXPECT_EQ(g_CM->Capacity(), 4);
    g_CM->SetActiveCamera(0);
    g_CM->DestroyCamera(0);
    EXPECT_EQ(g_CM->GetActiveCamera(), nullptr);
    EXPECT_EQ(g_CM->GetCamera(0), nullptr);
    EXPECT_EQ(g_CM->CreateCamera()->GetID(), 0);
    EXPECT_EQ(g_CM->GetCamera(-1), nullptr);
    EXPECT_EQ(g_CM->GetCamera(99), nullptr);
    CCamera* temp = g_CM->GetTempCamera();
    EXPECT_EQ(g_CM->GetTempCamera(), temp);
    g_CM->DestroyCamera(temp->GetID());
    EXPECT_NE(g_CM->GetTempCamera(), nullptr);
}

// Destroying a camera clears its entries of the room camera list: once the room has
// gone the list is no longer rebuilt, and a lookup would find the freed camera there.
TEST_F(Cameras, ADestroyedCameraLeavesTheRoomListWithoutARoom)
{
    const int32_t savedDefault = g_DefaultCameraID;
    const int32_t id = g_CM->CreateCamera()->GetID();
    g_DefaultCameraID = id;
    {
        TestRoom room;
        g_CM->BuildRoomCameraList();
    }
    g_CM->DestroyCamera(id);
    EXPECT_EQ(g_CM->GetCamera(id), nullptr);
    g_DefaultCameraID = savedDefault;
}

TEST_F(Cameras, AddingUnderAnIdGrowsTheList)
{
    const struct {
        int startCapacity, id, capacity;
    } cases[] = {{4, 40, 56}, {32, 40, 64}, {4, 3, 4}, {4, 7, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        delete g_CM;
        g_CM = new CCameraManager;
        while (g_CM->Capacity() < c.startCapacity) g_CM->CreateCamera();
        auto* camera = new CCamera;
        g_CM->AddCameraToList(camera, c.id);
        EXPECT_EQ(g_CM->Capacity(), c.capacity);
        EXPECT_EQ(g_CM->GetCamera(c.id), camera);
    }
    g_CM->AddCameraToList(nullptr, 5);           // nothing to add
    auto* stray = new CCamera;
    g_CM->AddCameraToList(stray, -5);            // refused: the caller keeps it
    delete stray;
}

// A manager with varied cameras and an empty slot, saved.
std::vector<uint8_t> SaveOf(CCameraManager& m)
{
    IBuffer buffer(64, eBuffer_Format_Grow, 1);
    m.Serialize(&buffer);
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
}

void Populate(CCameraManager& m)
{
    for (int i = 0; i < 3; ++i) {
        CCamera* c = m.CreateCamera();
        c->SetViewX(10.5f * i);
        c->SetViewY(-3.25f);
        c->SetViewWidth(320 + i);
        c->SetViewHeight(224);
        c->SetViewSpeedX(-1);
        c->SetViewSpeedY(4);
        c->SetViewBorderX(32);
        c->SetViewBorderY(16);
        c->SetViewAngle(30.0f * i);
        c->SetTargetInstance(100000 + i);
        RValue script;
        SetReal(&script, i);
        c->SetBeginScript(&script);
        c->BuildView();
    }
    m.GetCamera(2)->SetViewDirty();
    m.DestroyCamera(1);
}

// A camera's method runs on the camera's script instance; before any room has started
// there is none to run it on, and the method counts as run without a call.
int g_cameraMethodCalls = 0;
void CountCameraMethodCall(RValue&, CInstance*, CInstance*, int, RValue*) { ++g_cameraMethodCalls; }
// A method value of CountCameraMethodCall, the built-in added once.
RValue CountingMethod()
{
    int function = -1;
    if (!Code_Function_Find("count_camera_method_call", &function)) {
        Function_Add("count_camera_method_call", CountCameraMethodCall, 0, false);
        Code_Function_Find("count_camera_method_call", &function);
    }
    RValue pair[2];
    SetUndefined(&pair[0]);
    SetReal(&pair[1], function);
    RValue method;
    SetUndefined(&method);
    F_Method(method, nullptr, nullptr, 2, pair);
    return method;
}

TEST_F(Cameras, AMethodBeforeAnyRoomCountsAsRunWithoutACall)
{
    MakeGlobalRoot();
    RValue method = CountingMethod();
    ASSERT_EQ(method.Kind(), uint32_t(VALUE_OBJECT));
    CCamera* camera = g_CM->CreateCamera();
    ASSERT_TRUE(camera->SetBeginScript(&method));
    FREE_RValue(&method);
    ASSERT_EQ(g_CM->m_pScriptInstance, nullptr);
    g_cameraMethodCalls = 0;
    camera->Begin();
    EXPECT_EQ(g_cameraMethodCalls, 0);
    // Once a room has started, the method runs.
    g_CM->StartRoom();
    camera->Begin();
    EXPECT_EQ(g_cameraMethodCalls, 1);
    g_CM->EndRoom();
    g_CM->DestroyCamera(camera->GetID());
    FreeEveryObject();
}

TEST_F(Cameras, SavedCamerasRoundTripByteForByte)
{
    Populate(*g_CM);
    const std::vector<uint8_t> first = SaveOf(*g_CM);
    // The loaded cameras go in under their ids: a list already as long as the saved one
    // saves back the same bytes; a one-slot list grows as each id needs (id 2 past one
    // slot: 2 + 16 slots).
    {
        CCameraManager small;
        small.CreateCamera();
        IBuffer buffer(int(first.size()), eBuffer_Format_Fixed, 1);
        std::memcpy(buffer.m_pData, first.data(), first.size());
        ASSERT_TRUE(small.DeSerialize(&buffer));
        EXPECT_EQ(small.Capacity(), 18);
        ASSERT_NE(small.GetCamera(2), nullptr);
        EXPECT_EQ(small.GetCamera(2)->GetViewAngle(), 60.0f);
    }
    CCameraManager loaded;
    for (int i = 0; i < 3; ++i) loaded.CreateCamera();   // four slots, replaced by the load
    IBuffer buffer(int(first.size()), eBuffer_Format_Fixed, 1);
    std::memcpy(buffer.m_pData, first.data(), first.size());
    ASSERT_TRUE(loaded.DeSerialize(&buffer));
    EXPECT_EQ(SaveOf(loaded), first);
    ASSERT_NE(loaded.GetCamera(2), nullptr);
    EXPECT_EQ(loaded.GetCamera(1), nullptr);
    EXPECT_TRUE(loaded.GetCamera(2)->IsViewDirty());
    EXPECT_EQ(loaded.GetCamera(2)->GetViewAngle(), 60.0f);
    EXPECT_EQ(loaded.GetCamera(0)->GetScriptNumber(CCamera::kBeginScript), 0);
}

TEST_F(Cameras, DamagedSavesAreRefusedWithNothingLost)
{
    Populate(*g_CM);
    const std::vector<uint8_t> good = SaveOf(*g_CM);
    auto setS32 = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    // Offsets: count at 0, slot 0's flag at 4, its id at 8.
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"cut inside a matrix", [](std::vector<uint8_t>& b) { b.resize(100); }},
        {"cut before the last flag", [&](std::vector<uint8_t>& b) { b.resize(good.size() - 4); }},
        {"negative count", [&](std::vector<uint8_t>& b) { setS32(b, 0, -1); }},
        {"huge count", [&](std::vector<uint8_t>& b) { setS32(b, 0, 0x7FFFFFFF); }},
        {"id beyond the list", [&](std::vector<uint8_t>& b) { setS32(b, 8, 1000000); }},
        {"negative id", [&](std::vector<uint8_t>& b) { setS32(b, 8, -7); }},
        {"id twice", [&](std::vector<uint8_t>& b) { setS32(b, 8, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        IBuffer buffer(int(std::max<size_t>(bytes.size(), 1)), eBuffer_Format_Fixed, 1);
        if (!bytes.empty()) std::memcpy(buffer.m_pData, bytes.data(), bytes.size());
        buffer.m_Size = uint32_t(bytes.size());
        EXPECT_FALSE(g_CM->DeSerialize(&buffer));
        EXPECT_EQ(SaveOf(*g_CM), good);
    }
}

TEST_F(Cameras, FollowingKeepsTheTargetInsideTheBorder)
{
    const struct {
        const char* name;
        float targetX, viewX, viewW, border, speed;
        int roomW;
        float wantX;
    } cases[] = {
        {"border of half the width centres", 500, 0, 200, 100, -1, 2000, 400},
        {"position taken at its floor", 10.7f, 100, 200, 50, -1, 2000, 0},
        {"inside the border stays", 150, 100, 200, 20, -1, 2000, 100},
        {"past the right border", 290, 100, 200, 20, -1, 2000, 110},
        {"wider than the room", 150, 0, 400, 0, -1, 300, -100},
        {"speed 0 never moves", 900, 100, 200, 20, 0, 2000, 100},
        {"speed 4 moves at most 4", 900, 100, 200, 20, 4, 2000, 104},
    };
    TestRoom room;
    CInstance* target = room.Place(-1, 100123);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run_Room->m_width = c.roomW;
        Run_Room->m_height = 2000;
        target->i_x = c.targetX;
        CCamera* cam = g_CM->CreateCamera();
        cam->SetViewX(c.viewX);
        cam->SetViewWidth(c.viewW);
        cam->SetViewHeight(100);
        cam->SetViewBorderX(c.border);
        cam->SetViewSpeedX(c.speed);
        cam->SetViewSpeedY(-1);
        cam->SetTargetInstance(100123);
        cam->CameraUpdate();
        EXPECT_EQ(cam->GetViewX(), c.wantX);
        EXPECT_FALSE(cam->IsViewDirty());
        // An update script stops following.
        cam->SetViewX(c.viewX);
        RValue script;
        SetReal(&script, 3);
        cam->SetUpdateScript(&script);
        cam->CameraUpdate();
        EXPECT_EQ(cam->GetViewX(), c.viewX);
        g_CM->DestroyCamera(cam->GetID());
    }
    room.Clear();
    delete target;
}

// An update method counts as run whether or not it could run, so the camera never
// follows; an update script of -1 lets it follow again.
TEST_F(Cameras, AnUpdateMethodKeepsTheCameraFromFollowing)
{
    MakeGlobalRoot();
    RValue method = CountingMethod();
    ASSERT_EQ(method.Kind(), uint32_t(VALUE_OBJECT));
    {
        TestRoom room;
        Run_Room->m_width = Run_Room->m_height = 2000;
        CInstance* target = room.Place(-1, 100123);
        target->i_x = 900;
        CCamera* cam = g_CM->CreateCamera();
        cam->SetViewX(100);
        cam->SetViewWidth(200);
        cam->SetViewHeight(100);
        cam->SetViewSpeedX(-1);
        cam->SetTargetInstance(100123);
        ASSERT_TRUE(cam->SetUpdateScript(&method));
        for (const bool started : {false, true}) {
            SCOPED_TRACE(started);
            if (started) g_CM->StartRoom();
            cam->CameraUpdate();
            EXPECT_EQ(cam->GetViewX(), 100.0f);
        }
        g_CM->EndRoom();
        RValue none;
        SetReal(&none, -1);
        cam->SetUpdateScript(&none);
        cam->CameraUpdate();
        EXPECT_EQ(cam->GetViewX(), 700.0f);
        g_CM->DestroyCamera(cam->GetID());
        room.Clear();
        delete target;
    }
    FREE_RValue(&method);
    FreeEveryObject();
}

TEST_F(Cameras, CacheSharesNearRectanglesAndEvictsTheLeastRecent)
{
    CCamera* cam = g_CM->CreateCamera();
    EXPECT_EQ(FindCachedCamera(0, 0, 320, 224, 0), nullptr);
    UpdateCamera(0, 0, 320, 224, 0, cam);
    ASSERT_NE(FindCachedCamera(0, 0, 320, 224, 0), nullptr);
    EXPECT_NE(FindCachedCamera(0.000001f, 0, 320, 224, 0.000001f), nullptr);
    EXPECT_EQ(FindCachedCamera(0, 0, 320, 224, 0.001f), nullptr);
    // A cached view equals a freshly built one.
    CCamera fresh;
    fresh.SetViewWidth(320);
    fresh.SetViewHeight(224);
    fresh.Build2DView(160, 112);
    const qfMatrix a = FindCachedCamera(0, 0, 320, 224, 0)->GetViewProjMat(), b = fresh.GetViewProjMat();
    EXPECT_EQ(std::memcmp(a.m, b.m, sizeof a.m), 0);

    ClearCameraCache();
    for (int i = 0; i < kCachedCameras; ++i) {
        GraphicsPerf::ms_frameCount = uint32_t(10 + i);
        UpdateCamera(float(i), 0, 100, 100, 0, cam);
    }
    GraphicsPerf::ms_frameCount = 40;
    ASSERT_NE(FindCachedCamera(0, 0, 100, 100, 0), nullptr);   // slot 0 used again now
    UpdateCamera(99, 0, 100, 100, 0, cam);        // the seventeenth: replaces slot 1, stamp 11
    EXPECT_EQ(FindCachedCamera(1, 0, 100, 100, 0), nullptr);
    EXPECT_NE(FindCachedCamera(99, 0, 100, 100, 0), nullptr);
    EXPECT_NE(FindCachedCamera(0, 0, 100, 100, 0), nullptr);
    EXPECT_EQ(CachedCameraStamp(1), 40);
}

// A camera with a perspective set-up is pointed from in front of the view, its up
// vector turned by the view's angle as the renderer's view area turns it.
TEST_F(Cameras, APerspectiveCameraTurnsItsUpVectorByTheViewAngle)
{
    CCamera* cam = g_CM->CreateCamera();
    qfMatrix perspective;
    qfMatrix::PerspectiveLH(perspective, 1.0f, -0.75f, 1.0f, 32000.0f);
    cam->SetProjMat(perspective);
    ASSERT_FALSE(cam->Is2D());
    for (float angle : {0.0f, 30.0f, 90.0f, -45.0f}) {
        SCOPED_TRACE(angle);
        UpdateCamera(10, 20, 100, 75, angle, cam);
        const float radians = -angle * 0.017453292f;
        const float eye[3] = {60, 57.5f, -100}, target[3] = {60, 57.5f, 0};
        const float up[3] = {std::sin(radians), std::cos(radians), 0};
        qfMatrix expected;
        qfMatrix::LookAtLH(expected, eye, target, up);
        const qfMatrix view = cam->GetViewMat();
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(view.m[i], expected.m[i], 1e-4f) << i;
    }
    g_CM->DestroyCamera(cam->GetID());
}

// Every matrix is kept with its inverse, wherever the camera looks and however large
// its view; only a matrix without an inverse (determinant 0) keeps the one before.
TEST_F(Cameras, InversesFollowTheirMatricesAndASingularOneKeepsTheOld)
{
    struct Case {
        float x, y, w, h, angle;
    };
    CCamera* cam = g_CM->CreateCamera();
    for (const Case c : {Case{0, 0, 640, 480, 0}, Case{90000, 70000, 1920, 1080, 33}, Case{-250000, 400000, 50000, 30000, 0},
                         Case{12345.5f, 678.25f, 7, 5, 180}}) {
        SCOPED_TRACE(c.x);
        cam->SetViewX(c.x);
        cam->SetViewY(c.y);
        cam->SetViewWidth(c.w);
        cam->SetViewHeight(c.h);
        cam->SetViewAngle(c.angle);
        cam->BuildView();
        const qfMatrix pairs[3][2] = {{cam->GetViewMat(), cam->GetInvViewMat()},
                                      {cam->GetProjMat(), cam->GetInvProjMat()},
                                      {cam->GetViewProjMat(), cam->GetInvViewProjMat()}};
        for (const auto& pair : pairs) {
            qfMatrix expected = pair[0];
            ASSERT_TRUE(expected.Invert());
            for (int i = 0; i < 16; ++i) EXPECT_EQ(pair[1].m[i], expected.m[i]) << i;
        }
    }
    const qfMatrix before = cam->GetInvViewMat();
    qfMatrix flat = qfMatrix::Identity();
    flat.m[0] = 0;
    cam->SetViewMat(flat);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cam->GetInvViewMat().m[i], before.m[i]) << i;
    g_CM->DestroyCamera(cam->GetID());
}

// A room stores its view rectangle as int32s that reach the view through floats; the
// camera takes them back as whole numbers, even where the float lies past int32's
// range (INT32_MAX reads back as 2^31).
TEST_F(Cameras, ViewRectanglesBecomeWholeNumbersAtInt32sEdges)
{
    constexpr float kTwo31 = 2147483648.0f;
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {10.6f, 10.0f},
        {-3.7f, -3.0f},
        {float(INT32_MAX), kTwo31},
        {float(INT32_MIN), -kTwo31},
        {1e20f, kTwo31},
        {-1e20f, -kTwo31},
        {std::numeric_limits<float>::infinity(), kTwo31},
        {-std::numeric_limits<float>::infinity(), -kTwo31},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) {
        CViewTW view;
        view.m_viewX = c.in;
        view.m_viewY = -c.in;
        view.m_viewW = c.in;
        view.m_viewH = c.in;
        CCamera* camera = g_CM->CreateCameraFromView(&view);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetViewX(), c.out) << c.in;
        EXPECT_EQ(camera->GetViewY(), c.out == 0.0f ? 0.0f : -c.out) << c.in;
        EXPECT_EQ(camera->GetViewWidth(), c.out) << c.in;
        EXPECT_EQ(camera->GetViewHeight(), c.out) << c.in;
        g_CM->DestroyCamera(camera->GetID());
    }
}

TEST_F(Cameras, ViewCamerasCloneAndDieWithTheRoom)
{
    CViewTW view;
    view.m_viewX = 10.6f;
    view.m_viewW = 320;
    view.m_viewH = 240;
    view.m_hspeed = 3;
    view.m_object = 7;
    CCamera* fromView = g_CM->CreateCameraFromView(&view);
    EXPECT_EQ(g_CM->CreateCameraFromView(nullptr), nullptr);
    EXPECT_EQ(fromView->GetViewX(), 10.0f);
    EXPECT_EQ(fromView->GetViewSpeedX(), 3.0f);
    EXPECT_EQ(fromView->GetTargetInstance(), 7);
    EXPECT_TRUE(fromView->Is2D());
    EXPECT_FALSE(fromView->IsViewDirty());
    CCamera* clone = g_CM->CloneCamera(fromView->GetID());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(std::memcmp(clone->GetViewProjMat().m, fromView->GetViewProjMat().m, sizeof(qfMatrix)), 0);
    EXPECT_EQ(g_CM->CloneCamera(55), nullptr);
    const int32_t cloneId = clone->GetID();
    {
        TestRoom room;
        g_CM->EndRoom();
    }
    EXPECT_EQ(g_CM->GetCamera(cloneId), nullptr);
    EXPECT_NE(g_CM->GetCamera(fromView->GetID()), nullptr);
}

// A room's end takes only the cameras cloned for it: a clone kept by a persistent room
// stays for its next entry, as do cameras made by scripts; the script instance is
// forgotten.
TEST_F(Cameras, ARoomsEndKeepsWhatAPersistentRoomHolds)
{
    MakeGlobalRoot();
    CCamera* plain = g_CM->CreateCamera();
    CCamera* kept = g_CM->CloneCamera(plain->GetID());
    CCamera* dropped = g_CM->CloneCamera(plain->GetID());
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    kept->m_roomPersistent = true;
    const struct {
        const char* what;
        int32_t id;
        bool survives;
    } cases[] = {
        {"made by a script", plain->GetID(), true},
        {"cloned for a persistent room", kept->GetID(), true},
        {"cloned for the room", dropped->GetID(), false},
    };
    {
        TestRoom room;
        g_CM->StartRoom();
        ASSERT_NE(g_CM->m_pScriptInstance, nullptr);
        g_CM->EndRoom();
    }
    for (const auto& c : cases) EXPECT_EQ(g_CM->GetCamera(c.id) != nullptr, c.survives) << c.what;
    EXPECT_EQ(g_CM->m_pScriptInstance, nullptr);
    FreeEveryObject();
}

// Tiling a texture page entry asks the camera manager whether the camera drawing now
// is a 2-D one: none is, an orthographic one is, a perspective one is not.
TEST_F(Cameras, TheRendererLearnsWhetherTheActiveCameraIs2D)
{
    ASSERT_NE(g_pActiveCameraIs2D, nullptr);
    EXPECT_TRUE(g_pActiveCameraIs2D());
    CCamera* camera = g_CM->CreateCamera();
    qfMatrix ortho, perspective;
    qfMatrix::OrthoLH(ortho, 320, 224, 1, 32000);
    qfMatrix::PerspectiveLH(perspective, 1, -0.7f, 1, 32000);
    camera->SetProjMat(ortho);
    g_CM->SetActiveCamera(camera);
    EXPECT_TRUE(g_pActiveCameraIs2D());
    camera->SetProjMat(perspective);
    EXPECT_FALSE(g_pActiveCameraIs2D());
    g_CM->SetActiveCamera(nullptr);
    EXPECT_TRUE(g_pActiveCameraIs2D());
}

}  // namespace
