// With-iteration: a with statement runs its body once for each instance (or struct)
// its target designates, with that instance as self and the previous self as other.
// This is how a target becomes a sequence of instances, and the iterator compiled
// code drives.
//
// Targets: -1 and -6 self, -2 other, -3 all, -4 noone (-5 global and -7 local are not
// allowed), 0 to 99,999 an object index with its descendants, 100,000 and up an
// instance id, a struct or instance value, undefined (nothing). Only live instances
// are visited: create event started, not destroyed, not deactivated.
//
// Order: with n instances e1 .. en collected, the body runs for en first, then en-1,
// down to e1. The array holds a null slot, then e1 .. en-1; the cursor is one past
// the next instance to hand out.
// The interpreter's environment instructions (DoPushEnv, DoPopEnv) collect their
// instances through the same iterator.
#pragma once

#include <cstdint>

class CInstance;
class CObjectTW;
class QFObjectBase;
class QFRValue;
struct VMExec;

struct SWithIterator {
    QFObjectBase* pOriginalSelf;
    QFObjectBase* pOriginalOther;
    QFObjectBase** pIterArray;                    // memory manager block; null: none
    int32_t iterCursor;                           // one past the next slot to hand out
};

// A live instance: create event started, not destroyed (now or pending), active.
bool WithInstanceIsLive(const CInstance* inst);

// ---------------------------------------------------------------- the with list

// One program-wide list (through each instance's m_withLink), empty between uses.
// Adding an instance already on it moves it to the end.
void AddActiveInstances(CObjectTW* object);       // the object's recursive list, in order
void AddChangingInstances(CObjectTW* object);     // g_InstanceChangeArray entries of the object or a descendant
void AddDeactivatingInstances(CObjectTW* object); // g_InstanceActivateDeactive entries likewise
int WithListCount();
void WithListClear();
// Empties the with list into the array: each instance's predecessor (null for the
// first) goes to the next slot and the instance becomes the run's self. Returns the
// end of the filled part.
QFObjectBase** IterateInstances(QFObjectBase** array, VMExec* exec);

// ---------------------------------------------------------------- compiled code

// A positive result: the body runs first with the self set here (the count of
// instances); 0 or -1: it does not run. A target that would make a null self (an
// object value without an object, a null self or other) runs nothing; a value of
// another kind reports "invalid with reference".
int QFTWS_NewWithIterator(SWithIterator* it, QFObjectBase** self, QFObjectBase** other, const QFRValue& target);
int QFTWS_NewWithIteratorEx(SWithIterator* it, QFObjectBase** self, QFObjectBase** other, int objectIndex);
// Sets self to the next instance; false when there is none.
bool QFTWS_WithIteratorNext(SWithIterator* it, QFObjectBase** self, QFObjectBase** other);
// Frees the array and restores self and other.
void QFTWS_DeleteWithIterator(SWithIterator* it, QFObjectBase** self, QFObjectBase** other);
