// The collector's entry points used by value copies (see gc.h).
#include "core/gc.h"

#include <vector>

namespace {
std::vector<QFObjectBase*> s_contextStack;
}

void DeterminePotentialRoot(QFObjectBase*, QFObjectBase*) {}

void GCCollectHint(QFObjectBase*) {}

void PushContextStack(QFObjectBase* obj) { s_contextStack.push_back(obj); }

void PopContextStack(int count)
{
    while (count-- > 0 && !s_contextStack.empty()) s_contextStack.pop_back();
}

QFObjectBase* GetContextStackTop() { return s_contextStack.empty() ? nullptr : s_contextStack.back(); }
