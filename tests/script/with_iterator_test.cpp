// With-iteration: how each kind of target becomes the sequence of selves a
// compiled with statement visits, in which order, what is skipped, the with list
// over the pending sets, and the self and other around and inside the body.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/vm_exec.h"
#include "script/with_iterator.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/room_support.h"

namespace {

// Object types.
constexpr int OBJ_PARENT = 0;
constexpr int OBJ_CHILD = 1;      // child of OBJ_PARENT
constexpr int OBJ_TRIO = 2;
constexpr int OBJ_EMPTY = 3;      // its only instance is destroyed
constexpr int OBJ_NONE = 77;      // no such object type

class WithIteratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        Object_Init();
        for (int i = 0; i <= OBJ_EMPTY; ++i) ASSERT_EQ(Object_Add(), i);
        Type(OBJ_CHILD)->m_pParent = Type(OBJ_PARENT);
        Type(OBJ_CHILD)->m_ParentIndex = OBJ_PARENT;

        room_.emplace();
        // Room order: the skipped parent instances come first, so that every walk
        // has to pass over them.
        dead_ = Place(OBJ_PARENT, 200000, INSTFLAG_MARKED);
        deact_ = Place(OBJ_PARENT, 200001, INSTFLAG_DEACTIVATED);
        uncreated_ = Place(OBJ_PARENT, 200002, 0);
        uncreated_->m_Instflags &= ~INSTFLAG_CREATED;
        rolledBack_ = Place(OBJ_PARENT, 200003, INSTFLAG_ROLLBACK_DESTROYED);
        p1_ = Place(OBJ_PARENT, 200004, 0);
        c1_ = Place(OBJ_CHILD, 200005, 0);
        t1_ = Place(OBJ_TRIO, 200006, 0);
        t2_ = Place(OBJ_TRIO, 200007, 0);
        t3_ = Place(OBJ_TRIO, 200008, 0);
        Place(OBJ_EMPTY, 200009, INSTFLAG_MARKED);

        self_ = NewStruct();
        other_ = NewStruct();
        strukt_ = NewStruct();
        for (QFObjectBase* obj : {self_, other_, strukt_}) AddGlobalObject(obj);
    }

    void TearDown() override
    {
        WithListClear();
        room_.reset();
        FreeEveryObject();
        FINALIZE_Object_Main();
    }

    static CObjectTW* Type(int index) { return g_ObjectHash->FindObject(index); }

    // A created instance in the room, the id table and its object's lists, with
    // the extra flags set.
    CInstance* Place(int objectIndex, int id, uint32_t flags)
    {
        return room_->Place(objectIndex, id, 0.0f, INSTFLAG_CREATED | flags);
    }

    // A created instance of the object that is in no list until a test pends it.
    static CInstance* Unlisted(int objectIndex, int id)
    {
        CInstance* inst = CInstance::Alloc(0, 0, id, objectIndex, false);
        inst->m_Instflags |= INSTFLAG_CREATED;
        AddGlobalObject(inst);
        return inst;
    }

    void PendChange(std::vector<CInstance*> instances) { room_->PendChange(std::move(instances)); }
    void PendActivation(CInstance* inst) { room_->PendActivation(inst); }

    // Runs a compiled with statement over the target from self_ and other_: the
    // iterator's first answer, the selves the body saw in order, and whether other
    // was the original self throughout. Self and other must be back afterwards.
    struct Run {
        int first = 0;
        std::vector<QFObjectBase*> visited;
        bool otherWasSelf = true;
    };
    Run With(const QFRValue& target)
    {
        Run run;
        SWithIterator it{};
        QFObjectBase* self = self_;
        QFObjectBase* other = other_;
        run.first = QFTWS_NewWithIterator(&it, &self, &other, target);
        if (run.first > 0) {
            do {
                run.visited.push_back(self);
                if (other != self_) run.otherWasSelf = false;
            } while (QFTWS_WithIteratorNext(&it, &self, &other));
            EXPECT_FALSE(QFTWS_WithIteratorNext(&it, &self, &other)) << "an iterator past its end stays there";
        }
        QFTWS_DeleteWithIterator(&it, &self, &other);
        EXPECT_EQ(self, self_);
        EXPECT_EQ(other, other_);
        EXPECT_EQ(it.pIterArray, nullptr);
        EXPECT_EQ(WithListCount(), 0);
        return run;
    }

    static QFRValue Number(double n) { return QFRValue(n); }

    ErrorCapture errors_;
    CInstance* dead_ = nullptr;
    CInstance* deact_ = nullptr;
    CInstance* uncreated_ = nullptr;
    CInstance* rolledBack_ = nullptr;
    CInstance* p1_ = nullptr;
    CInstance* c1_ = nullptr;
    CInstance* t1_ = nullptr;
    CInstance* t2_ = nullptr;
    CInstance* t3_ = nullptr;
    QFObjectBase* self_ = nullptr;
    QFObjectBase* other_ = nullptr;
    QFObjectBase* strukt_ = nullptr;
    std::optional<TestRoom> room_;
};

TEST_F(WithIteratorTest, TargetsGiveTheirInstancesLastFirst)
{
    QFRValue int64Id(static_cast<long long>(200006));
    QFRValue int32Id(200007, true, true);
    QFRValue undefined;
    undefined.kind = VALUE_UNDEFINED;
    QFRValue noObject(static_cast<QFObjectBase*>(nullptr));

    struct Case {
        const char* name;
        QFRValue target;
        int first;
        std::vector<QFObjectBase*> visited;
    };
    const Case cases[] = {
        {"one instance", Number(OBJ_CHILD), 1, {c1_}},
        // The parent's list holds its child's instance too; only live instances count.
        {"two instances", Number(OBJ_PARENT), 2, {c1_, p1_}},
        {"three instances", Number(OBJ_TRIO), 3, {t3_, t2_, t1_}},
        {"all", Number(-3), 5, {t3_, t2_, t1_, c1_, p1_}},
        {"no live instance", Number(OBJ_EMPTY), 0, {}},
        {"no such object", Number(OBJ_NONE), 0, {}},
        {"instance id", Number(200004), 1, {p1_}},
        {"int64 instance id", int64Id, 1, {t1_}},
        {"int32 instance id", int32Id, 1, {t2_}},
        {"destroyed id", Number(200000), 0, {}},
        {"deactivated id", Number(200001), 0, {}},
        {"id before its create event", Number(200002), 0, {}},
        {"id destroyed by rollback", Number(200003), 0, {}},
        {"unused id", Number(299999), 0, {}},
        {"self", Number(-1), 1, {self_}},
        {"self (-6)", Number(-6), 1, {self_}},
        {"other", Number(-2), 1, {other_}},
        {"struct value", QFRValue(strukt_), 1, {strukt_}},
        {"instance value", QFRValue(static_cast<QFObjectBase*>(t3_)), 1, {t3_}},
        // An object value without an object would make the body's self null.
        {"object value without object", noObject, 0, {}},
        {"noone", Number(-4), -1, {}},
        {"global", Number(-5), -1, {}},
        {"local", Number(-7), -1, {}},
        {"undefined", undefined, -1, {}},
        {"other negative", Number(-10), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run run = With(c.target);
        EXPECT_EQ(run.first, c.first);
        EXPECT_EQ(run.visited, c.visited);
        EXPECT_TRUE(run.otherWasSelf);
    }
    EXPECT_EQ(errors_.Take(), "");
}

// Compiled code reads a self's variables without a check, so a body over a missing
// self or other does not run: a global script's with (self) or with (other).
TEST_F(WithIteratorTest, SelfOrOtherTargetWithoutAnObjectRunsNothing)
{
    QFObjectBase* const self = self_;
    QFObjectBase* const other = other_;
    struct Case {
        const char* name;
        bool nullSelf, nullOther;
        double target;
        int first;
    };
    const Case cases[] = {
        {"self, no self", true, false, -1, 0},
        {"self (-6), no self", true, false, -6, 0},
        {"other, no other", false, true, -2, 0},
        {"self, no other", false, true, -1, 1},
        {"other, no self", true, false, -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        self_ = c.nullSelf ? nullptr : self;
        other_ = c.nullOther ? nullptr : other;
        const Run run = With(Number(c.target));
        EXPECT_EQ(run.first, c.first);
        if (c.first == 0) EXPECT_TRUE(run.visited.empty());
        else EXPECT_EQ(run.visited, (std::vector<QFObjectBase*>{c.target == -2 ? other : self}));
    }
    self_ = self;
    other_ = other;
}

TEST_F(WithIteratorTest, AllWithoutARoomRunsNothing)
{
    CRoom* room = Run_Room;
    Run_Room = nullptr;
    const Run run = With(Number(-3));
    Run_Room = room;
    EXPECT_EQ(run.first, -1);
    EXPECT_TRUE(run.visited.empty());
}

TEST_F(WithIteratorTest, ATargetOfAnotherKindIsReportedAndRunsNothing)
{
    RValue array{};
    MakeArrayValue(&array, self_);
    QFRValue target;
    COPY_RValue(&target, &array);
    FREE_RValue(&array);

    Run run;
    const std::string report = errors_.During([&] { run = With(target); });
    EXPECT_NE(report.find("invalid with reference"), std::string::npos) << report;
    EXPECT_LE(run.first, 0);
    EXPECT_TRUE(run.visited.empty());
}

TEST_F(WithIteratorTest, PendingInstancesOfTheObjectOrItsDescendantsJoinOnce)
{
    CInstance* changed = Unlisted(OBJ_CHILD, 200020);
    CInstance* unrelated = Unlisted(OBJ_TRIO, 200021);
    CInstance* destroyed = Unlisted(OBJ_PARENT, 200022);
    destroyed->m_Instflags |= INSTFLAG_MARKED;
    CInstance* activating = Unlisted(OBJ_PARENT, 200023);
    // c1 is both in the parent's list and changing: it moves to the end of the
    // with list and is visited once.
    PendChange({changed, unrelated, c1_, destroyed});
    PendActivation(activating);
    PendActivation(unrelated);

    const Run run = With(Number(OBJ_PARENT));
    EXPECT_EQ(run.first, 4);
    EXPECT_EQ(run.visited, (std::vector<QFObjectBase*>{activating, c1_, changed, p1_}));
}

TEST_F(WithIteratorTest, IterateInstancesEmptiesTheListIntoTheArray)
{
    AddActiveInstances(Type(OBJ_TRIO));
    AddActiveInstances(Type(OBJ_CHILD));
    AddActiveInstances(Type(OBJ_TRIO));   // already there: t1 t2 t3 move behind c1
    ASSERT_EQ(WithListCount(), 4);

    QFObjectBase* array[5] = {self_, self_, self_, self_, self_};
    VMExec exec{};
    exec.pSelf = self_;
    QFObjectBase** end = IterateInstances(array, &exec);
    EXPECT_EQ(end, array + 4);
    EXPECT_EQ(array[0], nullptr);
    EXPECT_EQ(array[1], c1_);
    EXPECT_EQ(array[2], t1_);
    EXPECT_EQ(array[3], t2_);
    EXPECT_EQ(array[4], self_) << "written past the list's end";
    EXPECT_EQ(exec.pSelf, t3_);
    EXPECT_EQ(WithListCount(), 0);
    for (CInstance* inst : {c1_, t1_, t2_, t3_}) EXPECT_TRUE(inst->m_withLink.Empty());

    WithListClear();
    EXPECT_EQ(IterateInstances(array, &exec), array) << "an empty list fills nothing";
}

TEST_F(WithIteratorTest, ObjectIndexEntryMatchesTheValueEntry)
{
    SWithIterator it{};
    QFObjectBase* self = self_;
    QFObjectBase* other = other_;
    ASSERT_EQ(QFTWS_NewWithIteratorEx(&it, &self, &other, OBJ_PARENT), 2);
    EXPECT_EQ(self, c1_);
    EXPECT_EQ(other, self_);
    ASSERT_TRUE(QFTWS_WithIteratorNext(&it, &self, &other));
    EXPECT_EQ(self, p1_);
    // Leaving the body early frees the array and restores the pair.
    QFTWS_DeleteWithIterator(&it, &self, &other);
    EXPECT_EQ(self, self_);
    EXPECT_EQ(other, other_);

    EXPECT_EQ(QFTWS_NewWithIteratorEx(&it, &self, &other, OBJ_NONE), 0);
    QFTWS_DeleteWithIterator(&it, &self, &other);
    EXPECT_EQ(self, self_);
}

}  // namespace
