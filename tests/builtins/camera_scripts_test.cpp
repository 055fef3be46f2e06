// Camera callbacks run: a method and a compiled script as begin, end and update
// callbacks, on the camera manager's script instance with the camera as the current
// object; methods kept alive for the collector by the camera's proxy, also in a
// clone, and let go when the camera is destroyed.
#include <string>
#include <vector>

#include "builtin_call.h"
#include "core/instance.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "draw/camera_manager.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/script_main.h"
#include "support/game_image.h"

namespace {

struct Run {
    CInstance* self;
    CInstance* other;
    int32_t currentObject;
    bool script;                                  // the compiled script, not the method
};
std::vector<Run> g_runs;

void F_CameraCallback(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    g_runs.push_back({self, other, Current_Object, false});
}

QFRValue& CameraScript(CInstance* self, CInstance* other, QFRValue& result, int, QFRValue**)
{
    g_runs.push_back({self, other, Current_Object, true});
    return result;
}

class CameraScripts : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        g_runs.clear();
        m_savedCM = g_CM;
        g_CM = new CCameraManager;
        m_savedRoom = Run_Room;
        Run_Room = &m_room;
        // One script, tws_Script_camera at index 0, compiled.
        const uint32_t name = m_image.Text("tws_Script_camera");
        const uint32_t record = m_image.U32(name);
        m_image.U32(0);
        const uint32_t chunk = m_image.U32(1);
        m_image.U32(record);
        ASSERT_TRUE(Script_Load(m_image.At(chunk), m_image.Size() - chunk, m_image.Data(), m_image.Size()));
        ASSERT_TRUE(Script_Data(0)->Compile());
    }
    void TearDown() override
    {
        g_CM->EndRoom();
        delete g_CM;
        g_CM = m_savedCM;
        Run_Room = m_savedRoom;
        Script_Free();
        g_pGlobalScripts = nullptr;
        g_numGlobalScripts = 0;
        BuiltinTest::TearDown();
    }
    static RValue Number(double d)
    {
        RValue v;
        SetReal(&v, d);
        return v;
    }
    static QFObjectBase* MethodObject() { return MethodOf("camera_test_callback", F_CameraCallback).pObj; }
    // A method of its own (unbound ones are shared), bound to a new struct.
    static QFObjectBase* BoundMethod()
    {
        MethodObject();
        RValue args[2];
        args[0] = ObjectValue(NewStruct());
        SetReal(&args[1], BuiltinId("camera_test_callback"));
        QFRValue method;
        SetUndefined(&method);
        F_Method(method, nullptr, nullptr, 2, args);
        return method.pObj;
    }

    CCameraManager* m_savedCM = nullptr;
    CRoom* m_savedRoom = nullptr;
    CRoom m_room;
    CodeStateScope m_state;
    CompiledTable m_table{{CodeEntry("tws_Script_camera", CameraScript)}};
    ImageWriter m_image;
};

TEST_F(CameraScripts, CallbacksRunOnTheScriptInstanceAsTheCamera)
{
    CCamera* cam = g_CM->CreateCamera();
    cam->SetViewWidth(100);
    cam->SetViewHeight(100);
    {
        QFRValue method = MethodOf("camera_test_callback", F_CameraCallback);
        ASSERT_TRUE(cam->SetBeginScript(&method));
    }
    const RValue script = Number(0);              // a script index
    ASSERT_TRUE(cam->SetEndScript(&script));

    // Before the first room there is nothing to run them on, yet both count as run.
    EXPECT_TRUE(cam->ExecuteScript(const_cast<RValue*>(cam->GetBeginScript())));
    EXPECT_TRUE(cam->ExecuteScript(const_cast<RValue*>(cam->GetEndScript())));
    EXPECT_TRUE(g_runs.empty());

    g_CM->StartRoom();
    CInstance* instance = g_CM->m_pScriptInstance;
    ASSERT_NE(instance, nullptr);
    DoFullGC();                                   // neither the method nor the instance goes
    DoFullGC();
    Current_Object = 42;
    cam->Begin();
    cam->End();
    EXPECT_EQ(Current_Object, 42);
    ASSERT_EQ(g_runs.size(), 2u);
    EXPECT_FALSE(g_runs[0].script);
    EXPECT_EQ(g_runs[0].self, instance);
    EXPECT_EQ(g_runs[0].currentObject, cam->GetID());
    EXPECT_TRUE(g_runs[1].script);
    EXPECT_EQ(g_runs[1].self, instance);
    EXPECT_EQ(g_runs[1].other, instance);
    EXPECT_EQ(g_runs[1].currentObject, cam->GetID());

    // -1 is no callback: it does not count as run.
    const RValue none = Number(-1);
    cam->SetEndScript(&none);
    EXPECT_FALSE(cam->ExecuteScript(const_cast<RValue*>(cam->GetEndScript())));
    EXPECT_EQ(g_runs.size(), 2u);
}

TEST_F(CameraScripts, AnUpdateScriptRunsInPlaceOfFollowing)
{
    g_CM->StartRoom();
    CCamera* cam = g_CM->CreateCamera();
    cam->SetViewWidth(100);
    cam->SetViewHeight(100);
    cam->SetViewSpeedX(-1);
    cam->SetViewSpeedY(-1);
    cam->SetTargetInstance(0);                    // an object without instances follows nothing
    const struct {
        const char* what;
        RValue update;
        size_t runs;
    } cases[] = {
        {"a method", ObjectValue(MethodObject()), 1},
        {"a script", Number(0), 1},
        {"none", Number(-1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_runs.clear();
        ASSERT_TRUE(cam->SetUpdateScript(&c.update));
        cam->SetViewX(30);
        cam->SetViewDirty();
        cam->CameraUpdate();
        EXPECT_EQ(g_runs.size(), c.runs);
        EXPECT_FALSE(cam->IsViewDirty());         // rebuilt either way
    }
}

TEST_F(CameraScripts, MethodsLiveAsLongAsACameraHoldsThem)
{
    g_CM->StartRoom();
    CCamera* cam = g_CM->CreateCamera();
    QFObjectBase* method = BoundMethod();
    {
        const RValue value = ObjectValue(method);
        ASSERT_TRUE(cam->SetBeginScript(&value));
    }
    CCamera* clone = g_CM->CloneCamera(cam->GetID());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetBeginScript()->pObj, method);
    // A saved game keeps no method: it reads back as no callback.
    EXPECT_EQ(cam->GetScriptNumber(CCamera::kBeginScript), -1);

    g_CM->DestroyCamera(cam->GetID());
    DoFullGC();
    DoFullGC();
    ASSERT_TRUE(IsLive(method)) << "the clone still holds it";
    clone->Begin();
    EXPECT_EQ(g_runs.size(), 1u);

    const RValue none = Number(-1);
    clone->SetBeginScript(&none);
    DoFullGC();
    DoFullGC();
    EXPECT_FALSE(IsLive(method));
}

TEST_F(CameraScripts, TheScriptInstanceLivesFromRoomStartToRoomEnd)
{
    for (bool clean : {false, true}) {
        SCOPED_TRACE(clean ? "clean" : "room end");
        g_CM->StartRoom();
        CInstance* instance = g_CM->m_pScriptInstance;
        ASSERT_NE(instance, nullptr);
        g_CM->StartRoom();                        // a second room start keeps it
        EXPECT_EQ(g_CM->m_pScriptInstance, instance);
        DoFullGC();
        DoFullGC();
        ASSERT_TRUE(IsLive(instance));
        if (clean) g_CM->Clean();
        else g_CM->EndRoom();
        EXPECT_EQ(g_CM->m_pScriptInstance, nullptr);
        DoFullGC();
        DoFullGC();
        EXPECT_FALSE(IsLive(instance));
    }
}

}  // namespace
