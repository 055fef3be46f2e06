// A room's record in a saved game: its settings, views, layers and instances, written
// and read back, and checked before a load changes anything.
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/rvalue.h"
#include "data/buffer.h"
#include "layers/layer_manager.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/saved_stream.h"
#include "script/code_error.h"

namespace {

// An instance never placed anywhere: the collector frees it when it collects.
void Drop(CInstance* instance)
{
    if (!g_fGarbageCollection) delete instance;
}

// The least an instance record takes: its fixed fields up to the path flag.
constexpr int64_t kInstanceMinimum = 45 * 4;

// The settings that come before the layers.
struct RoomHead {
    char* caption = nullptr;                      // owned; null: none
    char* creationCodeName = nullptr;             // owned; null: none
    int32_t width = 0, height = 0, speed = 0;
    bool persistent = false;
    bool enableViews = false;
    CViewTW views[MAX_VIEWS];

    RoomHead() = default;
    ~RoomHead()
    {
        QFStrFree(caption);
        QFStrFree(creationCodeName);
    }
    RoomHead(const RoomHead&) = delete;
    RoomHead& operator=(const RoomHead&) = delete;
};

bool ReadRoomHead(SavedStreamReader& in, RoomHead* head)
{
    // An absent caption or code name comes back absent (room_caption read the mark of
    // none as a caption after a load).
    head->caption = in.TextOrNone("the caption");
    head->width = in.S32("the width");
    head->height = in.S32("the height");
    head->speed = in.S32("the speed");
    head->persistent = in.S32("the persistent flag") != 0;
    head->creationCodeName = in.TextOrNone("the creation code name");
    head->enableViews = in.S32("the views flag") != 0;
    for (CViewTW& view : head->views) view.DeSerialise(in);
    return in.Ok();
}

}  // namespace

void CViewTW::Serialise(IBuffer* buffer) const
{
    SavedS32(buffer, m_visible ? 1 : 0);
    SavedS32(buffer, int32_t(m_viewX));
    SavedS32(buffer, int32_t(m_viewY));
    SavedS32(buffer, int32_t(m_viewW));
    SavedS32(buffer, int32_t(m_viewH));
    SavedS32(buffer, m_portX);
    SavedS32(buffer, m_portY);
    SavedS32(buffer, m_portW);
    SavedS32(buffer, m_portH);
    SavedF32(buffer, m_angle);
    SavedS32(buffer, m_hborder);
    SavedS32(buffer, m_vborder);
    SavedS32(buffer, m_hspeed);
    SavedS32(buffer, m_vspeed);
    SavedS32(buffer, m_object);
    SavedS32(buffer, m_surfaceId);
    SavedS32(buffer, m_cameraId);
}

void CViewTW::DeSerialise(SavedStreamReader& in)
{
    m_visible = in.S32("a view") != 0;
    m_viewX = float(in.S32("a view"));
    m_viewY = float(in.S32("a view"));
    m_viewW = float(in.S32("a view"));
    m_viewH = float(in.S32("a view"));
    m_portX = in.S32("a view");
    m_portY = in.S32("a view");
    m_portW = in.S32("a view");
    m_portH = in.S32("a view");
    m_angle = in.F32("a view");
    m_hborder = in.S32("a view");
    m_vborder = in.S32("a view");
    m_hspeed = in.S32("a view");
    m_vspeed = in.S32("a view");
    m_object = in.S32("a view");
    m_surfaceId = in.S32("a view");
    m_cameraId = in.S32("a view");
}

void CRoom::Serialise(IBuffer* buffer)
{
    SavedText(buffer, m_caption);
    SavedS32(buffer, m_width);
    SavedS32(buffer, m_height);
    SavedS32(buffer, m_speed);
    SavedS32(buffer, m_persistent ? 1 : 0);
    SavedText(buffer, m_creationCodeName);
    SavedS32(buffer, m_enableViews ? 1 : 0);
    for (const CViewTW& view : m_Views) view.Serialise(buffer);
    SerialiseLayers(buffer);
    for (CInstanceList* list : {&m_Active, &m_Deactive}) {
        // The instances on UI layers belong to no room: a load keeps the running ones.
        // Saved too, a loaded copy would take over the running one and leave the UI layer.
        int32_t count = 0;
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext) count += !OnUILayer(i);
        SavedS32(buffer, count);
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext)
            if (!OnUILayer(i)) i->Serialise(buffer);
    }
}

bool CRoom::DeSerialise(IBuffer* buffer, bool registerInstances)
{
    SavedStreamReader in(buffer);
    RoomHead head;
    if (!ReadRoomHead(in, &head)) return false;
    SetCaption(head.caption);
    SetCreationCodeName(head.creationCodeName);   // the code itself stays the room resource's
    m_width = head.width;
    m_height = head.height;
    m_speed = head.speed;
    m_persistent = head.persistent;
    m_enableViews = head.enableViews;
    for (int32_t v = 0; v < MAX_VIEWS; ++v) m_Views[v] = head.views[v];
    if (!DeSerialiseLayers(buffer)) return false;
    for (CInstanceList* list : {&m_Active, &m_Deactive}) {
        const bool deactivated = list == &m_Deactive;
        const int32_t count = in.Count("an instance count", kInstanceMinimum);
        if (!in.Ok()) return false;
        for (int32_t k = 0; k < count; ++k) {
            CInstance* instance = new CInstance(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
            if (!instance->DeSerialise(buffer, registerInstances && !deactivated)) {
                Drop(instance);
                return false;
            }
            // The instances on UI layers are not the room's: the running ones stay.
            if (OnUILayer(instance)) {
                instance->RemoveFromObjectTypes();
                Drop(instance);
                continue;
            }
            if (deactivated) instance->m_Instflags |= INSTFLAG_IN_DEACTIVE_LIST;
            else instance->m_Instflags &= ~INSTFLAG_IN_DEACTIVE_LIST;
            instance->m_Instflags &= ~INSTFLAG_IN_COLLISION_TREE;
            AddGlobalObject(instance);
            list->Append(instance);
            if (registerInstances) CInstance::ms_ID2Instance.Insert(instance->i_id, instance);
            // Every room's, not only the registered ones: entering a kept room again places
            // only its registered instances, and its deactivated ones are not registered
            // here, so they would be on no layer when activated.
            CLayerManager::AddInstance(this, instance);
        }
    }
    return true;
}

bool CRoom::CheckSerialised(IBuffer* buffer, std::vector<int32_t>* ids, char* why, size_t whySize)
{
    SavedStreamReader in(buffer);
    RoomHead head;
    if (!ReadRoomHead(in, &head)) {
        std::snprintf(why, whySize, "%s is missing", in.Missing());
        return false;
    }
    {
        // Read into a room of its own, which takes them with it.
        CRoom scratch;
        if (!scratch.DeSerialiseLayers(buffer)) {
            std::snprintf(why, whySize, "a layer record is damaged");
            return false;
        }
    }
    for (const char* list : {"active", "deactivated"}) {
        const int32_t count = in.Count("an instance count", kInstanceMinimum);
        if (!in.Ok()) {
            std::snprintf(why, whySize, "its %s instance count does not fit the data", list);
            return false;
        }
        for (int32_t k = 0; k < count; ++k) {
            int32_t id = 0, object = 0;
            char reason[128];
            if (!CInstance::CheckSerialised(buffer, &id, &object, reason, sizeof reason)) {
                std::snprintf(why, whySize, "%s instance %d is damaged: %s", list, k, reason);
                return false;
            }
            if (!Object_Exists(object)) {
                std::snprintf(why, whySize, "instance %d is of object %d, which the game does not have", id, object);
                return false;
            }
            ids->push_back(id);
        }
    }
    return true;
}
