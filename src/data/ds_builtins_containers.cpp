// The stack, queue and priority-queue built-ins. They run on the main thread and take
// no lock. A value left in its container is handed back as a copy; a removed one is
// moved into the result.
#include <cstring>

#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"

using namespace Function_Data_Structures;

namespace {

// The slot number that FindFree hands back is the id scripts will hold, so the object must go into
// exactly that slot before the handle is written to result.
template <class T> void Create(RValue& result, DSTable<T>& table, int32_t refType)
{
    const int id = table.FindFree();
    // m_slots is read only after FindFree has returned, so the store goes through whatever array
    // the table holds by then.
    table.m_slots[id] = new T();
    DSSetHandle(result, refType, id);
}

// Does nothing when argument 0 names no live structure; DSArgument has reported that already.
template <class T> void Destroy(RValue* args, DSTable<T>& table, int32_t refType)
{
    int id;
    if (T* s = DSArgument(args, 0, refType, table, &id)) {
        // The slot is emptied before the delete, so the id no longer leads to the object while its
        // destructor runs, and a second destroy of the same id finds null.
        table.m_slots[id] = nullptr;
        delete s;
    }
}

// Truth values go back to the script as the reals 1.0 and 0.0, not as a boolean kind. The old
// content of result is released first because SetReal only has to store the number.
void SetBool(RValue& result, bool b)
{
    FREE_RValue(&result);
    SetReal(&result, b ? 1.0 : 0.0);
}

// For values that stay in the container: the result gets its own copy, and null, which is how a
// container says there is nothing to return, becomes a freed result.
void CopyOrUndefined(RValue& result, const RValue* value)
{
    if (value != nullptr) COPY_RValue(&result, value);
    else FREE_RValue(&result);
}

// Moves a value the container handed over into the result.
void TakeInto(RValue& result, RValue* taken)
{
    // Released before the null test, so popping an empty container also clears whatever result
    // held.
    FREE_RValue(&result);
    if (taken == nullptr) return;
    result = *taken;
    // After the assignment both values name the same payload. Overwriting the source with a plain
    // number leaves result as the sole holder; calling FREE_RValue on it here would release the
    // string or array just handed to the script.
    SetReal(taken, 0.0);
}

// The legacy flag of the stack and queue readers: a third argument above 0 as an integer.
bool LegacyInt(int argc, RValue* args) { return argc > 2 && QFGetInt32(args, 2) > 0; }

} // namespace

int RefIndexOf(const RValue& value) { return value.Kind() == VALUE_REF ? RefIndex(value) : INT32_RValue(&value); }

// ---------------------------------------------------------------- stacks

void QFTWS_ds_stack_create(RValue& result) { Create(result, thestacks, REF_DS_STACK); }

// args is an array of pointers here, unlike the contiguous values a built-in gets. count includes
// the stack id in args[0], so a count of 3 pushes args[1] and then args[2], which ends on top, and
// a count of 1 pushes nothing.
void QFTWS_ds_stack_push(int count, RValue** args)
{
    // With no arguments there is not even an id to read.
    if (count < 1) return;
    const int id = QFGetRefDS(args[0], 0, REF_DS_STACK, thestacks.m_count, reinterpret_cast<void* const*>(thestacks.m_slots));
    CDS_Stack* stack = thestacks.Get(id);
    if (stack == nullptr) return;
    for (int i = 1; i < count; ++i) stack->Push(args[i]);
}

void F_DsStackCreate(RValue& result, CInstance*, CInstance*, int, RValue*) { QFTWS_ds_stack_create(result); }
void F_DsStackDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Destroy(args, thestacks, REF_DS_STACK); }

// Expands to a declaration and an if with a return, so it has to stand as a statement of its own
// inside a function body and can be used once per scope. A bad handle leaves the function there,
// with result untouched.
#define STACK_ARG(i) CDS_Stack* s = DSArgument(args, i, REF_DS_STACK, thestacks); if (s == nullptr) return

void F_DsStackClear(RValue&, CInstance*, CInstance*, int, RValue* args) { STACK_ARG(0); s->Clear(); }
void F_DsStackCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Both handles are resolved before anything changes: a bad source leaves the destination stack
    // as it was.
    STACK_ARG(0);
    CDS_Stack* source = DSArgument(args, 1, REF_DS_STACK, thestacks);
    if (source != nullptr) s->Assign(source);
}
void F_DsStackSize(RValue& result, CInstance*, CInstance*, int, RValue* args) { STACK_ARG(0); FREE_RValue(&result); SetReal(&result, s->Size()); }
void F_DsStackEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) { STACK_ARG(0); SetBool(result, s->Empty()); }
void F_DsStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    STACK_ARG(0);
    // Values go on in argument order, so pushing 1, 2, 3 (argc 4) leaves 3 on top; an argc of 1
    // pushes nothing.
    for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}
// Pop gives up the value, hence the move; Top below must copy, since the stack still holds its
// own.
void F_DsStackPop(RValue& result, CInstance*, CInstance*, int, RValue* args) { STACK_ARG(0); TakeInto(result, s->Pop()); }
void F_DsStackTop(RValue& result, CInstance*, CInstance*, int, RValue* args) { STACK_ARG(0); CopyOrUndefined(result, s->Top()); }
void F_DsStackWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) { STACK_ARG(0); DSResultText(result, s->WriteToString()); }
void F_DsStackRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    STACK_ARG(0);
    const char* text = QFGetString(args, 1);
    s->ReadFromString(text, LegacyInt(argc, args));
}

// ---------------------------------------------------------------- queues

#define QUEUE_ARG(i) CDS_Queue* q = DSArgument(args, i, REF_DS_QUEUE, thequeues); if (q == nullptr) return

void F_DsQueueCreate(RValue& result, CInstance*, CInstance*, int, RValue*) { Create(result, thequeues, REF_DS_QUEUE); }
void F_DsQueueDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Destroy(args, thequeues, REF_DS_QUEUE); }
void F_DsQueueClear(RValue&, CInstance*, CInstance*, int, RValue* args) { QUEUE_ARG(0); q->Clear(); }
void F_DsQueueCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    QUEUE_ARG(0);
    CDS_Queue* source = DSArgument(args, 1, REF_DS_QUEUE, thequeues);
    if (source != nullptr) q->Assign(source);
}
void F_DsQueueSize(RValue& result, CInstance*, CInstance*, int, RValue* args) { QUEUE_ARG(0); FREE_RValue(&result); SetReal(&result, q->Size()); }
void F_DsQueueEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) { QUEUE_ARG(0); SetBool(result, q->Empty()); }
// First argument in, first out: enqueuing 1, 2, 3 makes 1 the next of them to be dequeued.
void F_DsQueueEnqueue(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    QUEUE_ARG(0);
    for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}
void F_DsQueueDequeue(RValue& result, CInstance*, CInstance*, int, RValue* args) { QUEUE_ARG(0); TakeInto(result, q->Dequeue()); }
void F_DsQueueHead(RValue& result, CInstance*, CInstance*, int, RValue* args) { QUEUE_ARG(0); CopyOrUndefined(result, q->Head()); }
void F_DsQueueTail(RValue& result, CInstance*, CInstance*, int, RValue* args) { QUEUE_ARG(0); CopyOrUndefined(result, q->Tail()); }
void F_DsQueueWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) { QUEUE_ARG(0); DSResultText(result, q->WriteToString()); }
void F_DsQueueRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    QUEUE_ARG(0);
    const char* text = QFGetString(args, 1);
    q->ReadFromString(text, LegacyInt(argc, args));
}

// ---------------------------------------------------------------- priority queues

#define PRIO_ARG(i) CDS_Priority* p = DSArgument(args, i, REF_DS_PRIORITY, theprio); if (p == nullptr) return

void F_DsPriorityCreate(RValue& result, CInstance*, CInstance*, int, RValue*) { Create(result, theprio, REF_DS_PRIORITY); }
void F_DsPriorityDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Destroy(args, theprio, REF_DS_PRIORITY); }
void F_DsPriorityClear(RValue&, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); p->Clear(); }
void F_DsPriorityCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PRIO_ARG(0);
    CDS_Priority* source = DSArgument(args, 1, REF_DS_PRIORITY, theprio);
    if (source != nullptr) p->Assign(source);
}
void F_DsPrioritySize(RValue& result, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); FREE_RValue(&result); SetReal(&result, p->Size()); }
void F_DsPriorityEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); SetBool(result, p->Empty()); }
// argc is not looked at: args[1] and args[2] are there only because the registration fixes the
// argument count.
void F_DsPriorityAdd(RValue&, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); p->Add(&args[1], &args[2]); }
void F_DsPriorityChangePriority(RValue&, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); p->Change(&args[1], &args[2]); }
// A value that is not in the queue gives a freed result, which a script can tell apart from a real
// priority of 0.
void F_DsPriorityFindPriority(RValue& result, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); CopyOrUndefined(result, p->Find(&args[1])); }
void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); p->Delete(&args[1]); }
// DeleteMin and DeleteMax fill result themselves, so neither TakeInto nor a release of result is
// needed around them.
void F_DsPriorityDeleteMin(RValue& result, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); p->DeleteMin(&result); }
void F_DsPriorityFindMin(RValue& result, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); CopyOrUndefined(result, p->FindMin()); }
void F_DsPriorityDeleteMax(RValue& result, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); p->DeleteMax(&result); }
void F_DsPriorityFindMax(RValue& result, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); CopyOrUndefined(result, p->FindMax()); }
void F_DsPriorityWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) { PRIO_ARG(0); DSResultText(result, p->WriteToString()); }
void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PRIO_ARG(0);
    const char* text = QFGetString(args, 1);
    // The optional flag goes through QFGetBool here, not through LegacyInt as for stacks and
    // queues. The argc test comes first so that args[2] is not read when it was not passed.
    p->ReadFromString(text, argc > 2 && QFGetBool(args, 2));
}

#undef PRIO_ARG
#undef QUEUE_ARG
#undef STACK_ARG
