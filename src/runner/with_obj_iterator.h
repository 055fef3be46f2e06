// WithObjIterator: the instances a target names, one after the other, for code
// that needs the first (or each) of them without setting up a with statement.
//
// Targets: -1 and -6 self, -2 other, -3 every instance of the current room, -5 the
// global struct, 0 to 99,999 the instances of an object and of its descendants
// (the object's recursive list), 100,000 and up the instance with that id. Any
// other target names nothing. Instances destroyed (now or pending) are skipped.
#pragma once

#include <cstdint>

#include "core/linked_list.h"

class CInstance;

class WithObjIterator {
public:
    WithObjIterator(int target, CInstance* self, CInstance* other);

    CInstance* operator*() const { return m_pCurrent; }   // null once the iteration is over
    void Next();

private:
    enum class Source : uint8_t { Single, Room, Object };

    void SkipDestroyed();

    CInstance* m_pCurrent = nullptr;
    Source m_source = Source::Single;
    LinkedList<CInstance>::Node* m_pNode = nullptr;        // the object list's node of m_pCurrent
};
