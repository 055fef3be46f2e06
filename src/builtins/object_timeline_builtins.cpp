// Object type and time line resource built-ins over the runner's object table and
// time-line list.
#include "builtins/object_timeline_builtins.h"

#include "builtins/methods.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "runner/object_main.h"
#include "runner/timeline_main.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// Strict: type and range errors; range-free: the type error only; quiet: neither.
int32_t StrictObject(RValue* a, int i) { return QFGetRef(a, i, REF_OBJECT, g_ObjectNumber, nullptr, false, false); }
int32_t RangeFreeObject(RValue* a, int i) { return QFGetRef(a, i, REF_OBJECT, 0, nullptr, true, false); }
int32_t QuietObject(RValue* a, int i) { return QFGetRef(a, i, REF_OBJECT, g_ObjectNumber, nullptr, true, true); }
int32_t StrictTimeLine(RValue* a, int i) { return QFGetRef(a, i, REF_TIMELINE, TimeLine_Number(), nullptr, false, false); }

// Null stands both for no table and for no object at the index, so one test in the caller covers
// the two.
CObjectTW* FindObject(int32_t index) { return g_ObjectHash != nullptr ? g_ObjectHash->FindObject(index) : nullptr; }

// Gives 1 when any bit of flag is set in the object's flags. A missing object also reads as 0, so
// the answer alone does not show whether the object exists.
void ObjectFlagResult(RValue& result, RValue* args, int argc, uint32_t flag)
{
    PaddedArgs<1> a(argc, args);
    const CObjectTW* o = FindObject(StrictObject(a.get(), 0));
    SetResultReal(result, o != nullptr && (o->m_Flags & flag) != 0 ? 1.0 : 0.0);
}

void SetFlag(RValue* args, int argc, uint32_t flag)
{
    PaddedArgs<2> a(argc, args);
    CObjectTW* o = FindObject(StrictObject(a.get(), 0));
    // The value is converted before the test for a missing object, so whatever the conversion
    // reports appears even when there is nothing to change.
    const bool on = QFGetBool(a.get(), 1);
    if (o == nullptr) return;
    // Only the given bits change: flags 5 with flag 4 turned off become 1, and with flag 2 turned
    // on become 7.
    if (on) o->m_Flags |= flag;
    else o->m_Flags &= ~flag;
}

}  // namespace

// ---------------------------------------------------------------- objects

void F_ObjectExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The quiet lookup makes a bad index an ordinary false, since a script asks this to find out
    // whether an index is good.
    SetBoolResult(result, Object_Exists(QuietObject(a.get(), 0)));
}

void F_ObjectGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetTextResult(result, Object_Name(RangeFreeObject(a.get(), 0)));
}

void F_ObjectGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CObjectTW* o = FindObject(StrictObject(a.get(), 0));
    // The result is a sprite reference even for a missing object, with -1 as its index, so its
    // type does not depend on the lookup.
    SetRefResult(result, REF_SPRITE, o != nullptr ? o->m_SpriteIndex : -1);
}

void F_ObjectGetSolid(RValue& r, CInstance*, CInstance*, int c, RValue* a) { ObjectFlagResult(r, a, c, OBJECT_FLAG_SOLID); }
void F_ObjectGetVisible(RValue& r, CInstance*, CInstance*, int c, RValue* a) { ObjectFlagResult(r, a, c, OBJECT_FLAG_VISIBLE); }
void F_ObjectGetPersistent(RValue& r, CInstance*, CInstance*, int c, RValue* a) { ObjectFlagResult(r, a, c, OBJECT_FLAG_PERSISTENT); }

void F_ObjectGetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CObjectTW* o = FindObject(StrictObject(a.get(), 0));
    SetRefResult(result, REF_SPRITE, o != nullptr ? o->m_MaskIndex : -1);
}

void F_ObjectGetParent(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CObjectTW* o = FindObject(StrictObject(a.get(), 0));
    SetRefResult(result, REF_OBJECT, o != nullptr ? o->m_ParentIndex : -1);
}

void F_ObjectGetPhysics(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CObjectTW* o = FindObject(StrictObject(a.get(), 0));
    // Physics is a member of its own and not a bit of m_Flags, so ObjectFlagResult cannot serve
    // it.
    SetResultReal(result, o != nullptr && o->m_physicsObject ? 1.0 : 0.0);
}

void F_ObjectIsAncestor(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    SetResultReal(result, 0.0);
    const CObjectTW* o = FindObject(StrictObject(a.get(), 0));
    if (o == nullptr) return;
    const int32_t ancestor = StrictObject(a.get(), 1);
    // A cycle in the table ends the walk: no parent chain is longer than the table.
    for (int32_t steps = 0; o != nullptr && steps <= g_ObjectNumber; ++steps) {
        // The comparison starts at the parent, so an object is not its own ancestor unless the
        // chain loops. With 5 under 3 under 1, asking about 5 and 1 compares 3, moves up to object
        // 3, compares 1 and gives 1.
        if (o->m_ParentIndex == ancestor) {
            SetResultReal(result, 1.0);
            return;
        }
        o = FindObject(o->m_ParentIndex);
    }
}

void F_ObjectSetSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CObjectTW* o = FindObject(StrictObject(a.get(), 0));
    const int32_t sprite = QFGetInt32(a.get(), 1);
    // The number is stored as given, with no test here that such a sprite exists.
    if (o != nullptr) o->m_SpriteIndex = sprite;
}

void F_ObjectSetSolid(RValue&, CInstance*, CInstance*, int c, RValue* a) { SetFlag(a, c, OBJECT_FLAG_SOLID); }
void F_ObjectSetVisible(RValue&, CInstance*, CInstance*, int c, RValue* a) { SetFlag(a, c, OBJECT_FLAG_VISIBLE); }
void F_ObjectSetPersistent(RValue&, CInstance*, CInstance*, int c, RValue* a) { SetFlag(a, c, OBJECT_FLAG_PERSISTENT); }

void F_ObjectSetMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CObjectTW* o = FindObject(StrictObject(a.get(), 0));
    const int32_t mask = QFGetInt32(a.get(), 1);
    if (o != nullptr) o->m_MaskIndex = mask;
}

// ---------------------------------------------------------------- time lines

void F_TimeLineExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, TimeLine_Exists(QFGetRef(a.get(), 0, REF_TIMELINE, TimeLine_Number(), nullptr, true, true)) ? 1.0 : 0.0);
}

void F_TimeLineGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetTextResult(result, TimeLine_Name(QFGetRef(a.get(), 0, REF_TIMELINE, 0, nullptr, true, false)));
}

void F_TimeLineAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { SetRefResult(result, REF_TIMELINE, TimeLine_Add()); }

void F_TimeLineDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t index = StrictTimeLine(a.get(), 0);
    // Passing the range check does not prove that a time line is there, so existence is asked
    // separately before the delete.
    if (!TimeLine_Exists(index)) {
        QFError("Trying to delete non-existing timeline.");
        SetResultReal(result, 0.0);
        return;
    }
    SetResultReal(result, TimeLine_Delete(index) ? 1.0 : 0.0);
}

void F_TimeLineMomentClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CTimeLine* t = TimeLine_Data(StrictTimeLine(a.get(), 0));
    const int32_t step = QFGetInt32(a.get(), 1);
    // step is the time of the moment, not its position in the list; Find and AddMomentScript below
    // are given a step too.
    if (t != nullptr) t->DeleteMoment(step);
}

void F_TimeLineClearAll(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    if (CTimeLine* t = TimeLine_Data(StrictTimeLine(a.get(), 0))) t->Clear();
}

void F_TimeLineMomentAddScript(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    CTimeLine* t = TimeLine_Data(StrictTimeLine(a.get(), 0));
    const int32_t step = QFGetInt32(a.get(), 1);
    const RValue& s = a.get()[2];
    // A method value leads to its script through MethodGetIndex; any other value is read as a
    // script number. The null test has to come before m_kind, which is read through the pointer.
    const bool method = s.Kind() == VALUE_OBJECT && s.pObj != nullptr && s.pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    const int32_t script = method ? MethodGetIndex(s) : QFGetInt32(a.get(), 2);
    if (t == nullptr) return;
    // Find gives a negative value when no moment has this step. With nothing at step 30 yet,
    // giving it script 7 takes the first branch and giving it script 9 later takes the second, so
    // the step is not added twice.
    if (t->Find(step) < 0) t->AddMomentScript(step, script);
    else t->MakeMomentScript(step, script);
}

void F_TimeLineSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CTimeLine* t = TimeLine_Data(StrictTimeLine(a.get(), 0));
    // -1 marks a missing time line, which keeps it apart from 0 for one without moments.
    SetResultReal(result, t != nullptr ? double(t->GetCount()) : -1.0);
}

void F_TimeLineMaxMoment(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CTimeLine* t = TimeLine_Data(StrictTimeLine(a.get(), 0));
    // The last moment is taken for the latest, which holds as long as the list is kept in step
    // order; with 3 moments it is position 2.
    SetResultReal(result, t != nullptr ? double(t->GetStep(t->GetCount() - 1)) : -1.0);
}
