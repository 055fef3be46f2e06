// The collector's entry points that value copies call: the write barrier, the
// context stack of owners and the collection hint.
//
// Not done yet: generations, marking and sweeping. The barrier and the hint do
// nothing until then; the context stack is kept, since code already pairs its
// pushes and pops around stores.
#pragma once

class QFObjectBase;

// Records that owner now refers to child.
void DeterminePotentialRoot(QFObjectBase* owner, QFObjectBase* child);
// Tells the collector that obj lost a reference and may be worth collecting.
void GCCollectHint(QFObjectBase* obj);

void PushContextStack(QFObjectBase* obj);
void PopContextStack(int count = 1);
QFObjectBase* GetContextStackTop();     // null when empty
