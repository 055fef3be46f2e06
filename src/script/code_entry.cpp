#include "script/code_entry.h"

#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/object_model.h"

QFObjectBase* Code_CreateStatic()
{
    QFObjectBase* standard = Create_StandardBuiltInObjectPrototype();
    QFObjectBase* obj = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    obj->m_pPrototype = standard;
    DeterminePotentialRoot(obj, standard);
    obj->m_class = "[[Method]]";
    obj->m_flags |= OBJ_FLAG_EXTENSIBLE;
    obj->m_getOwnProperty = reinterpret_cast<void*>(&JS_DefaultGetOwnProperty);
    AddGlobalObject(obj);
    return obj;
}
