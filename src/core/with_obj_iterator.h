// WithObjIterator: the instances a target names, one after the other, for code
// that needs the first (or each) of them without setting up a with statement.
//
// Targets: -1 and -6 self, -2 other, -3 every instance of the current room, -5 the
// global struct, 0 to 99,999 an object: in phases, the object's recursive list (its
// own and its descendants' active instances), then the instances whose object was
// changed this step to it or a descendant, then those of the pending activation set
// that live in the deactivated list, and with include-deactivated the room's
// deactivated instances; 100,000 and up the instance with that id. Any other target
// names nothing. Instances are yielded whatever their destroyed, pending or
// deactivated flags: callers that want live ones skip the others.
#pragma once

#include <cstdint>

#include "core/linked_list.h"

class CInstance;

class WithObjIterator {
public:
    WithObjIterator(int target, CInstance* self, CInstance* other, bool includeDeactivated = false);

    CInstance* operator*() const { return m_pCurrent; }   // null once the iteration is over
    void Next();

private:
    enum class Source : uint8_t { Single, Room, Object };

    void Advance();                               // the next candidate of the object phases
    bool Matches(const CInstance* inst) const;    // of the target object or a descendant

    CInstance* m_pCurrent = nullptr;
    Source m_source = Source::Single;
    LinkedList<CInstance>::Node* m_pNode = nullptr;        // the object list's node of m_pCurrent
    CInstance* m_pDeactive = nullptr;             // phase 3: the deactivated list's current instance
    int32_t m_target = -1;
    int32_t m_phase = 0;                          // object targets: 0 to 3
    int32_t m_index = 0;                          // position in the phase's array or map
    bool m_includeDeactivated = false;
};
