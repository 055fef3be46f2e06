// The camera and view built-ins called by name, on a manager of their own and a
// room with eight views.
#include <string>
#include <vector>

#include "builtin_call.h"
#include "core/rvalue_convert.h"
#include "draw/camera_manager.h"
#include "gfx/gl_device.h"
#include "runner/global_variables.h"
#include "runner/room_main.h"
#include "script/variable_builtin.h"

namespace {

// Drives the camera and view built-ins by name and checks their answers, their error texts and the
// state they leave. A test writes through a setter built-in, then reads back through a getter
// built-in or straight from the camera that g_CM holds under the returned id. SetUp swaps a fresh
// manager and a member room into the globals the built-ins work on, and TearDown puts the old ones
// back, so no camera or view value passes from one test to the next. Matrices are compared as
// plain lists of floats, whether they come from an array value or from a camera.
class CameraBuiltins : public BuiltinTest {
protected:
    // Hides the base function of the same name, so the base has to be called by hand. It goes
    // first because it registers its areas only while the_numb is 0, and camera rows added earlier
    // could make it skip them. Looking up camera_create keeps the camera rows from being added
    // twice.
    static void SetUpTestSuite()
    {
        BuiltinTest::SetUpTestSuite();
        int id = -1;
        if (!Code_Function_Find("camera_create", &id)) CCameraManager::SetupTWSFunctions();
    }

    void SetUp() override
    {
        BuiltinTest::SetUp();
        INITIALIZE_Variable_BuiltIn();
        m_savedCM = g_CM;
        g_CM = new CCameraManager;
        m_savedRoom = Run_Room;
        // The room is a member of the fixture, so the pointer stays valid until TearDown has put
        // the old room back.
        Run_Room = &m_room;
        // These two are only saved, not reset: a test starts with whatever values they hold and
        // sets them itself where they matter.
        m_savedDefault = g_DefaultCameraID;
        m_savedTarget = g_RenderTargetActive;
    }

    void TearDown() override
    {
        g_RenderTargetActive = m_savedTarget;
        g_DefaultCameraID = m_savedDefault;
        Run_Room = m_savedRoom;
        // Cameras can hold script values such as callbacks, so the manager goes before the base
        // TearDown frees every object. g_CM must still be the test's own manager here; the saved
        // one comes back on the next line.
        delete g_CM;
        g_CM = m_savedCM;
        BuiltinTest::TearDown();
    }

    // A camera made by camera_create_view over the rectangle.
    int NewView(double x, double y, double w, double h)
    {
        // The built-in answers with the id as a real; as an int it can go both to GetCamera and
        // back into R() for the next call.
        return int(Call("camera_create_view", {R(x), R(y), R(w), R(h)}).val);
    }

    std::string Report(const char* name, const std::vector<QFRValue>& args)
    {
        // Gives the text of the error raised by the call, or an empty string when there was none,
        // which is how tests check that a call stays silent. The call's result is dropped.
        return errors.During([&] { Call(name, args); });
    }

    static std::vector<float> Entries(const RValue& array)
    {
        // A value that is not an array gives an empty list, so a comparison with 16 entries fails
        // instead of reading through a bad pointer. Entries are narrowed to float because camera
        // matrices hold floats.
        std::vector<float> out;
        if (array.Kind() != VALUE_ARRAY || array.pArray == nullptr) return out;
        for (int i = 0; i < array.pArray->length; ++i) out.push_back(float(array.pArray->m_Array[i].val));
        return out;
    }

    // Takes the 16 floats in storage order, so entry i lines up with element i of an array value.
    static std::vector<float> Entries(const qfMatrix& m) { return std::vector<float>(m.m, m.m + 16); }

    static QFRValue MatrixValue(const std::vector<double>& entries)
    {
        // The count is not checked here, which lets tests build the lists of 0, 15 and 17 entries
        // that the matrix setters must refuse.
        std::vector<QFRValue> values;
        for (double d : entries) values.push_back(R(d));
        return ArrayOf(values);
    }

    CRoom m_room;
    CCameraManager* m_savedCM = nullptr;
    CRoom* m_savedRoom = nullptr;
    int32_t m_savedDefault = -1;
    int32_t m_savedTarget = 1;
};

// Gives 0.5, 1.5, 2.5 and so on; 16 entries end at 15.5. All are distinct and non-zero, so a
// swapped entry or a changed sign shows, and halves this small are exact as floats, so they can be
// compared with ==.
std::vector<double> Counting(int n)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(i + 0.5);
    return out;
}

TEST_F(CameraBuiltins, CreationGivesTheSmallestFreeIdAndTheStatedDefaults)
{
    EXPECT_EQ(Call("camera_create", {}).val, 0);
    EXPECT_NE(Report("camera_create", {R(1)}).find("camera_create() - doesn't take any arguments"), std::string::npos);
    // Id 0 is taken by the call above, so a camera made by the refused call would have appeared
    // under id 1.
    EXPECT_EQ(g_CM->GetCamera(1), nullptr) << "a refused camera_create made a camera";

    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        std::vector<double> expected;             // x, y, w, h, angle, speed x, speed y, border x, border y
        double target;
    };
    // The arguments run x, y, width, height, angle, target, speed x, speed y, border x, border y.
    // With seven, 30 is the angle, 4 the target and 5 the speed x, while speed y keeps -1 and both
    // borders keep 0.
    const Case cases[] = {
        {"four arguments", {R(10), R(20), R(320), R(224)}, {10, 20, 320, 224, 0, -1, -1, 0, 0}, -1},
        {"seven: speed x only", {R(0), R(0), R(8), R(6), R(30), R(4), R(5)}, {0, 0, 8, 6, 30, 5, -1, 0, 0}, 4},
        {"ten", {R(1), R(2), R(3), R(4), R(5), R(-1), R(7), R(8), R(9), R(10)}, {1, 2, 3, 4, 5, 7, 8, 9, 10}, -1},
        {"beyond ten ignored", {R(1), R(2), R(3), R(4), R(5), R(-1), R(7), R(8), R(9), R(10), R(11)},
         {1, 2, 3, 4, 5, 7, 8, 9, 10}, -1},
    };
    // Must stay in the order of Case::expected, as the loop below pairs the two by index.
    const char* getters[] = {"camera_get_view_x",       "camera_get_view_y",       "camera_get_view_width",
                             "camera_get_view_height",  "camera_get_view_angle",   "camera_get_view_speed_x",
                             "camera_get_view_speed_y", "camera_get_view_border_x", "camera_get_view_border_y"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double id = Call("camera_create_view", c.args).val;
        CCamera* camera = g_CM->GetCamera(int32_t(id));
        ASSERT_NE(camera, nullptr);
        // Creation has already built the view matrix, so nothing is left to rebuild.
        EXPECT_FALSE(camera->IsViewDirty());
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(Call(getters[i], {R(id)}).val, c.expected[i]) << getters[i];
        EXPECT_EQ(camera->GetTargetInstance(), c.target);
        // A separate camera with the same rectangle and angle, built directly, gives the reference
        // matrix. Both go through the same arithmetic, so exact equality can be asked for; the
        // seven-argument case covers a rotated view.
        CCamera built;
        built.SetViewX(camera->GetViewX());
        built.SetViewY(camera->GetViewY());
        built.SetViewWidth(camera->GetViewWidth());
        built.SetViewHeight(camera->GetViewHeight());
        built.SetViewAngle(camera->GetViewAngle());
        built.BuildView();
        EXPECT_EQ(Entries(camera->GetViewMat()), Entries(built.GetViewMat()));
    }
    EXPECT_NE(Report("camera_create_view", {R(0), R(0), R(8)}).find("camera_create_view() - must have at least 4 arguments"),
              std::string::npos);
}

TEST_F(CameraBuiltins, WrongCountsAreReportedBeforeAnyArgumentIsRead)
{
    const int cam = NewView(0, 0, 100, 100);
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
    };
    // The table holds calls with too few arguments and calls with too many. Those with an empty
    // list have not even a camera id to read, so the count has to be checked first.
    const Case cases[] = {
        {"camera_destroy", {}},
        {"camera_apply", {R(cam), R(1)}},
        {"camera_copy_transforms", {R(cam)}},
        {"camera_set_view_mat", {R(cam)}},
        {"camera_set_update_script", {R(cam)}},
        {"camera_set_view_pos", {R(cam), R(1)}},
        {"camera_set_view_target", {R(cam), R(1), R(2)}},
        {"camera_get_view_mat", {}},
        {"camera_get_view_target", {}},
        {"camera_get_view_border_y", {R(cam), R(cam)}},
    };
    for (const Case& c : cases) {
        const std::string expected = std::string(c.name) + "() - wrong number of arguments";
        EXPECT_NE(Report(c.name, c.args).find(expected), std::string::npos) << c.name;
    }
    // The refused camera_set_view_pos carried an x of 1, so a view x other than 0 would mean it
    // was stored before the count was checked.
    EXPECT_EQ(g_CM->GetCamera(cam)->GetViewX(), 0.0f) << "a refused setter wrote";
}

TEST_F(CameraBuiltins, SettersStoreAndMarkForARebuildOnlyWhatMovesTheView)
{
    struct Case {
        const char* setter;
        double a, b;
        const char* getA;
        const char* getB;
        bool dirty;
    };
    const Case cases[] = {
        {"camera_set_view_pos", 12.5, -7, "camera_get_view_x", "camera_get_view_y", true},
        {"camera_set_view_size", 640, 360, "camera_get_view_width", "camera_get_view_height", true},
        {"camera_set_view_speed", 3, 4, "camera_get_view_speed_x", "camera_get_view_speed_y", false},
        {"camera_set_view_border", 40, 50, "camera_get_view_border_x", "camera_get_view_border_y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        // Each case takes a new camera, which starts clean, so the dirty flag read below can come
        // only from this one setter.
        const int cam = NewView(0, 0, 100, 100);
        const std::vector<float> before = Entries(g_CM->GetCamera(cam)->GetViewMat());
        EXPECT_EQ(Call(c.setter, {R(cam), R(c.a), R(c.b)}).val, -1);
        EXPECT_EQ(Call(c.getA, {R(cam)}).val, c.a);
        EXPECT_EQ(Call(c.getB, {R(cam)}).val, c.b);
        EXPECT_EQ(g_CM->GetCamera(cam)->IsViewDirty(), c.dirty);
        // Speed and border are no part of the view matrix, so it must stay as it was. For position
        // and size only the flag is checked, since the rebuild is put off until the matrix is
        // needed.
        if (!c.dirty) {
            EXPECT_EQ(Entries(g_CM->GetCamera(cam)->GetViewMat()), before);
        }
    }
    const int cam = NewView(0, 0, 100, 100);
    Call("camera_set_view_angle", {R(cam), R(90)});
    EXPECT_EQ(Call("camera_get_view_angle", {R(cam)}).val, 90);
    EXPECT_TRUE(g_CM->GetCamera(cam)->IsViewDirty());

    // An unknown camera is silent and gives -1.
    EXPECT_EQ(Report("camera_set_view_pos", {R(99), R(1), R(2)}), "");
    EXPECT_EQ(Call("camera_get_view_x", {R(99)}).val, -1);
}

TEST_F(CameraBuiltins, TargetsComeBackAsInstanceReferencesOrNegativeNumbers)
{
    const int cam = NewView(0, 0, 100, 100);
    Call("camera_set_view_target", {R(cam), R(5)});
    const QFRValue target = Call("camera_get_view_target", {R(cam)});
    // Stops the test here if the value is no reference, because its type and index would then mean
    // nothing.
    ASSERT_EQ(target.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(target), REF_INSTANCE);
    EXPECT_EQ(RefIndex(target), 5);
    Call("camera_set_view_target", {R(cam), R(-1)});
    const QFRValue none = Call("camera_get_view_target", {R(cam)});
    EXPECT_EQ(none.Kind(), VALUE_REAL);
    EXPECT_EQ(none.val, -1);
}

TEST_F(CameraBuiltins, MatricesAreRebuiltBeforeTheyAreReadOrReplaced)
{
    // A moved camera gives the matrix of its new rectangle.
    const int moved = NewView(0, 0, 100, 100);
    // The setter only marks the camera dirty, so the getter has to rebuild before it answers;
    // otherwise it would give the matrix for position 0, 0.
    Call("camera_set_view_pos", {R(moved), R(50), R(30)});
    CCamera built;
    built.SetViewX(50);
    built.SetViewY(30);
    built.SetViewWidth(100);
    built.SetViewHeight(100);
    built.BuildView();
    EXPECT_EQ(Entries(Call("camera_get_view_mat", {R(moved)})), Entries(built.GetViewMat()));

    // A matrix set on a dirty camera survives the next apply.
    const int set = NewView(0, 0, 100, 100);
    // Leaves the camera dirty on purpose. If setting a matrix did not clear the flag, camera_apply
    // would rebuild from the 200 by 200 rectangle and lose the 7, 8, 9 held in entries 12 to 14.
    Call("camera_set_view_size", {R(set), R(200), R(200)});
    std::vector<double> given = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    Call("camera_set_view_mat", {R(set), MatrixValue(given)});
    Call("camera_apply", {R(set)});
    EXPECT_EQ(Entries(Call("camera_get_view_mat", {R(set)})), std::vector<float>(given.begin(), given.end()));
    // Applying a camera also makes it the active one.
    EXPECT_EQ(Call("camera_get_active", {}).val, set);

    // The projection is y-flipped while the window is the target.
    const int proj = NewView(0, 0, 100, 50);
    const std::vector<double> p = Counting(16);
    Call("camera_set_proj_mat", {R(proj), MatrixValue(p)});
    g_RenderTargetActive = -1;
    EXPECT_EQ(Entries(Call("camera_get_proj_mat", {R(proj)})), std::vector<float>(p.begin(), p.end()));
    g_RenderTargetActive = 1;
    std::vector<float> flipped(p.begin(), p.end());
    // Negates entries 1, 5, 9 and 13, so 1.5 becomes -1.5 and 5.5 becomes -5.5, while the other
    // twelve stay as they were set.
    for (int i = 1; i < 16; i += 4) flipped[i] = -flipped[i];
    EXPECT_EQ(Entries(Call("camera_get_proj_mat", {R(proj)})), flipped);
}

TEST_F(CameraBuiltins, BadMatrixArraysAreReportedAndChangeNothing)
{
    const int cam = NewView(0, 0, 100, 100);
    const std::vector<float> view = Entries(g_CM->GetCamera(cam)->GetViewMat());
    const std::vector<float> proj = Entries(g_CM->GetCamera(cam)->GetProjMat());
    struct Case {
        const char* name;
        QFRValue matrix;
        std::string message;
    };
    // Lengths 15 and 17 sit on either side of the one accepted length. An empty list is still an
    // array, so it gets the message about the count and not the one about an invalid array.
    const Case cases[] = {
        {"camera_set_view_mat", R(3), "camera_set_view_mat() - array invalid (has it been created properly?)"},
        {"camera_set_view_mat", MatrixValue(Counting(15)), "camera_set_view_mat() - must be 16 entries in array"},
        {"camera_set_view_mat", MatrixValue(Counting(17)), "camera_set_view_mat() - must be 16 entries in array"},
        {"camera_set_proj_mat", S("m"), "camera_set_proj_mat() - array invalid (has it been created properly?)"},
        {"camera_set_proj_mat", MatrixValue({}), "camera_set_proj_mat() - must be 16 entries in array"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(Report(c.name, {R(cam), c.matrix}).find(c.message), std::string::npos) << c.message;
    }
    EXPECT_EQ(Entries(g_CM->GetCamera(cam)->GetViewMat()), view);
    EXPECT_EQ(Entries(g_CM->GetCamera(cam)->GetProjMat()), proj);
    // An unknown camera is not looked at further.
    EXPECT_EQ(Report("camera_set_view_mat", {R(42), R(3)}), "");
}

TEST_F(CameraBuiltins, CallbacksReportWhatCannotBeOneAndStoreItAllTheSame)
{
    const int cam = NewView(0, 0, 100, 100);
    struct Slot {
        const char* set;
        const char* get;
    };
    const Slot slots[] = {
        {"camera_set_begin_script", "camera_get_begin_script"},
        {"camera_set_end_script", "camera_get_end_script"},
        {"camera_set_update_script", "camera_get_update_script"},
    };
    struct Case {
        const char* name;
        QFRValue value;
        double stored;                            // what the getter gives afterwards
        bool valid;
    };
    for (const Slot& slot : slots) {
        SCOPED_TRACE(slot.set);
        const Case cases[] = {
            {"script number", R(12), 12, true},
            {"none", R(-1), -1, true},
            {"bool", V([] { RValue b; SetReal(&b, 1.0); b.kind = VALUE_BOOL; return b; }()), 1, true},
            {"script reference", V(MakeRef(REF_SCRIPT, 3)), 3, true},
            // Values that cannot be callbacks are reported, and stored all the same.
            {"string", S("scr_follow"), -1, false},
            {"instance reference", V(MakeRef(REF_INSTANCE, 100001)), -1, false},
            {"array", ArrayOf({R(1)}), -1, false},
        };
        // Each slot starts from no callback, so nothing set earlier can pass for a stored value.
        Call(slot.set, {R(cam), R(-1)});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string report = Report(slot.set, {R(cam), c.value});
            // Reads the slot back as an integer, whatever kind it holds: a bool of 1 gives 1 and a
            // reference to script 3 gives 3. It runs when called, so it sees the slot as it is
            // after the report.
            const auto stored = [&] {
                RValue got = Call(slot.get, {R(cam)});
                return INT32_RValue(&got);
            };
            if (c.valid) {
                EXPECT_EQ(report, "");
                EXPECT_EQ(stored(), c.stored);
            } else {
                EXPECT_NE(report.find(std::string(slot.set) + " :: invalid script reference"), std::string::npos) << report;
                // Where the report lets the call go on, the value is stored after it.
                EXPECT_TRUE(ErrorCapture::Suppressed([&] { Call(slot.set, {R(cam), c.value}); }));
            }
            RValue got = Call(slot.get, {R(cam)});
            // Checks the kind as well as the number: a bool must not come back as a real, and the
            // refused string must come back as a string.
            EXPECT_EQ(got.Kind(), RValue(c.value).Kind()) << "the getter gives the value as it was set";
        }
    }
}

TEST_F(CameraBuiltins, CopyTransformsChecksBothCamerasInOrder)
{
    const int a = NewView(10, 20, 300, 200);
    const int b = NewView(0, 0, 100, 100);
    struct Case {
        double to, from;
        const char* message;
    };
    // The ids in use are 0 and 1, so 8 and 9 name no camera. In the first case both are missing
    // and the message is about the destination, which shows that it is checked before the source.
    const Case cases[] = {
        {9, 8, "camera_copy_transforms() - camera to copy to doesn't exist"},
        {double(b), 8, "camera_copy_transforms() - camera to copy from doesn't exist"},
        {double(b), double(b), "camera_copy_transforms() - source and destination cameras are the same"},
    };
    for (const Case& c : cases) EXPECT_NE(Report("camera_copy_transforms", {R(c.to), R(c.from)}).find(c.message), std::string::npos) << c.message;
    EXPECT_EQ(Call("camera_get_view_x", {R(b)}).val, 0);

    Call("camera_set_view_speed", {R(a), R(2), R(3)});
    // Only the destination gets a target. The source still has -1, so a copied target would show
    // as -1 instead of 7 at the end.
    Call("camera_set_view_target", {R(b), R(7)});
    Call("camera_copy_transforms", {R(b), R(a)});
    const CCamera* from = g_CM->GetCamera(a);
    const CCamera* to = g_CM->GetCamera(b);
    EXPECT_EQ(to->GetViewX(), 10);
    EXPECT_EQ(to->GetViewWidth(), 300);
    EXPECT_EQ(to->GetViewSpeedY(), 3);
    EXPECT_EQ(Entries(to->GetViewMat()), Entries(from->GetViewMat()));
    EXPECT_EQ(Entries(to->GetProjMat()), Entries(from->GetProjMat()));
    EXPECT_EQ(to->GetTargetInstance(), 7) << "the target is not copied";
}

TEST_F(CameraBuiltins, ActiveAndDefaultFollowTheCamerasThatExist)
{
    const int a = NewView(0, 0, 10, 10);
    const int b = NewView(0, 0, 10, 10);
    EXPECT_EQ(Call("camera_get_active", {}).val, -1);
    Call("camera_apply", {R(a)});
    EXPECT_EQ(Call("camera_get_active", {}).val, a);
    // Destroying the active camera has to reset the active id, or it would go on naming a camera
    // that no longer exists. The default id is put to the same test at the end.
    Call("camera_destroy", {R(a)});
    EXPECT_EQ(Call("camera_get_active", {}).val, -1);
    EXPECT_EQ(g_CM->GetCamera(a), nullptr);

    Call("camera_set_default", {R(b)});
    EXPECT_EQ(Call("camera_get_default", {}).val, b);
    Call("camera_set_default", {R(7)});
    EXPECT_EQ(Call("camera_get_default", {}).val, b) << "a missing camera became the default";
    EXPECT_EQ(Report("camera_set_default", {}), "");
    EXPECT_EQ(Call("camera_get_default", {}).val, b) << "a call without the camera changed the default";
    Call("camera_destroy", {R(b)});
    EXPECT_EQ(Call("camera_get_default", {}).val, -1);
}

TEST_F(CameraBuiltins, ViewsAreReadAndWrittenThroughTheViewVariables)
{
    struct Case {
        const char* set;
        const char* get;
        double value;
    };
    const Case cases[] = {
        {"view_set_camera", "view_get_camera", 4},
        {"view_set_visible", "view_get_visible", 1},
        {"view_set_xport", "view_get_xport", 16},
        {"view_set_yport", "view_get_yport", 24},
        {"view_set_wport", "view_get_wport", 320},
        {"view_set_hport", "view_get_hport", 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Call(c.set, {R(3), R(c.value)});
        EXPECT_EQ(Call(c.get, {R(3)}).val, c.value);
        // Works only while each value in the table differs from what an untouched view holds, so
        // keep that in mind when changing one.
        EXPECT_NE(Call(c.get, {R(2)}).val, c.value) << "another view was written";
    }
    // Written straight into view 0, so the 6 read through number 12 can come only from there.
    m_room.m_Views[0].m_cameraId = 6;
    EXPECT_EQ(Call("view_get_camera", {R(12)}).val, 6) << "a number outside 0-7 reads view 0";

    m_room.m_Views[5].m_surfaceId = 2;
    const QFRValue surface = Call("view_get_surface_id", {R(5)});
    ASSERT_EQ(surface.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(surface), REF_SURFACE);
    EXPECT_EQ(RefIndex(surface), 2);

    // No count check: an extra argument is ignored; a call short of its arguments
    // answers -1 and writes nothing, without a report.
    EXPECT_EQ(Report("view_get_xport", {R(3), R(9)}), "");
    // The 16 was stored in view 3 by the loop above; this check depends on it.
    EXPECT_EQ(Call("view_get_xport", {R(3), R(9)}).val, 16);
    EXPECT_EQ(Report("view_set_xport", {R(3), R(40), R(9)}), "");
    EXPECT_EQ(Call("view_get_xport", {R(3)}).val, 40);
    EXPECT_EQ(Report("view_get_camera", {}), "");
    EXPECT_EQ(Call("view_get_camera", {}).val, -1);
    EXPECT_EQ(Report("view_set_xport", {R(3)}), "");
    EXPECT_EQ(Call("view_get_xport", {R(3)}).val, 40);

    // With no room the two getters differ: the camera getter answers 0 and the port getter -1,
    // while the setter does nothing and reports nothing. TearDown restores the global afterwards.
    Run_Room = nullptr;
    EXPECT_EQ(Call("view_get_camera", {R(0)}).val, 0);
    EXPECT_EQ(Call("view_get_xport", {R(0)}).val, -1);
    EXPECT_EQ(Report("view_set_xport", {R(0), R(5)}), "");
}

}  // namespace
