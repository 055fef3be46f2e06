// The field-by-field comparison of two rollback game states, printed to the debug
// console: how a peer's (or a re-simulated frame's) state differs from ours, down to
// the variables, array elements, struct members and curve points that differ. Both
// states are read back into detached instances with the state readers.
#pragma once

#include <string>
#include <unordered_set>

#include "core/rvalue.h"

class CInstance;
class QFObjectBase;
struct StructVarsMap;
class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;

namespace Rollback {

class DumpDiff {
public:
    // a is the base state, b the rolled-back one.
    void Show(const unsigned char* a, int a_size, const unsigned char* b, int b_size);
    // Every field of every instance of one state (the state against itself, all shown).
    void ShowAllValues(const unsigned char* state, int size);

    void CheckAndPrintDiff(int pos, const char* name, const char* label, unsigned a, unsigned b);
    void CheckAndPrintDiff(int pos, const char* name, const char* label, int a, int b);
    void CheckAndPrintDiff(int pos, const char* name, const char* label, float a, float b);
    void CheckAndPrintDiff(int pos, const char* name, const char* label, unsigned long long a, unsigned long long b);
    void CheckAndPrintDiff(int pos, const char* name, const char* label, const char* a, const char* b);
    void CheckAndPrintDiff(int pos, const char* name, const std::string& path, const CAnimCurve* a, const CAnimCurve* b);
    void CheckAndPrintDiff(int pos, const char* name, const std::string& path, const CAnimCurveChannel* a,
                           const CAnimCurveChannel* b);
    void CheckAndPrintDiff(int pos, const char* name, const std::string& path, const CCurvePoint* a, const CCurvePoint* b);
    void CheckAndPrintDiffInVariables(int pos, const char* name, CInstance* a, CInstance* b);
    void CheckAndPrintDiffInHashMap(int pos, const char* name, const std::string& label, const StructVarsMap* a,
                                    const StructVarsMap* b);
    // One entry of each map at the same place in the walk: the path is the label, "."
    // and a's variable name; the values compare only when the slot ids agree.
    void CheckAndPrintDiffInVariable(int pos, const char* name, const std::string& label, int32_t a_id, RValue* a,
                                     int32_t b_id, RValue* b);
    void CheckAndPrintDiffInRVar(int pos, const char* name, const std::string& path, RValue* a, RValue* b);
    void CheckAndPrintDiffInArray(int pos, const char* name, const std::string& path, RValue* a, RValue* b);
    void CheckAndPrintDiffInObj(int pos, const char* name, const std::string& path, RValue* a, RValue* b);

private:
    void CompareInstances(int pos, CInstance* a, CInstance* b);

    std::unordered_set<const RValue*> m_visited;  // value slots compared in this run
    bool m_showAll = false;
};

// Warns about persistent managed instances whose variables name instances that are not
// managed instances of the running room: those references are saved as undefined.
void Check_Dead_Refs();

class DeadRefsCheckContext {
public:
    std::unordered_set<int> m_ids;                // the managed instances' ids
    std::unordered_set<const void*> m_checked;    // objects and arrays walked

    void CheckInstance(CInstance* instance);
    void CheckHashMap(QFObjectBase* owner, const StructVarsMap* map);
    void CheckVariable(QFObjectBase* owner, const char* name, const RValue* value);
    void CheckRValue(QFObjectBase* owner, const char* name, const RValue* value);
    void CheckQFArray(QFObjectBase* owner, const char* name, const RValue* value);
    void CheckQFObject(QFObjectBase* owner, const char* name, const RValue* value);
    bool IsChecked(const void* thing);             // marks it; true when it was marked before
};

}  // namespace Rollback
