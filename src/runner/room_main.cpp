// Room state, the least of a room's instance bookkeeping and the game-wide state
// shown beside a room. TODO: names and the room order from the room table once the
// game data loader builds it; until then no room exists and the order is empty.
#include "runner/room_main.h"

#include <climits>

#include "core/gc_containers.h"
#include "core/instance.h"
#include "runner/game_file.h"
#include "runner/game_load.h"
#include "world/physics_world.h"

CRoom* Run_Room = nullptr;
int32_t Current_Room = -1;
constinit std::atomic<int32_t> New_Room{ROOM_NONE};

const char* Room_Name(int32_t) { return "<undefined>"; }

// ---------------------------------------------------------------- instance lists

void CInstanceList::Append(CInstance* instance)
{
    instance->m_pNext = nullptr;
    instance->m_pPrev = m_pLast;
    if (m_pLast != nullptr) m_pLast->m_pNext = instance;
    else m_pFirst = instance;
    m_pLast = instance;
    ++m_Count;
}

bool CInstanceList::Contains(const CInstance* instance) const
{
    for (const CInstance* i = m_pFirst; i != nullptr; i = i->m_pNext)
        if (i == instance) return true;
    return false;
}

void CInstanceList::Unlink(CInstance* instance)
{
    // An instance that heads no list and has no predecessor is in none: unlinking
    // it would cut this list.
    if (instance->m_pPrev == nullptr && m_pFirst != instance) return;
    if (instance->m_pPrev != nullptr) instance->m_pPrev->m_pNext = instance->m_pNext;
    else m_pFirst = instance->m_pNext;
    if (instance->m_pNext != nullptr) instance->m_pNext->m_pPrev = instance->m_pPrev;
    else m_pLast = instance->m_pPrev;
    instance->m_pNext = nullptr;
    instance->m_pPrev = nullptr;
    --m_Count;
}

// ---------------------------------------------------------------- rooms

CRoom::~CRoom()
{
    QFStrFree(m_caption);
    delete m_pPhysicsWorld;
}

void CRoom::AddInstance(CInstance* instance)
{
    AddGlobalObject(instance);
    m_Active.Append(instance);
    CInstance::ms_ID2Instance.Insert(instance->i_id, instance);
}

void CRoom::DeleteInstance(CInstance* instance, bool release, bool, bool mustBeListed)
{
    CInstanceList& list = (instance->m_Instflags & INSTFLAG_IN_DEACTIVE_LIST) != 0 ? m_Deactive : m_Active;
    if (mustBeListed && !list.Contains(instance)) return;
    CInstance::ms_ID2Instance.Delete(instance->i_id, instance);
    instance->DisconnectFromLists();
    if (release) RemoveGlobalObject(instance);
    list.Unlink(instance);
}

void CRoom::SetCaption(const char* caption)
{
    QFStrFree(m_caption);
    m_caption = caption != nullptr ? QFStrDup(caption) : nullptr;
}

// ---------------------------------------------------------------- room order

const int32_t* g_pRoomOrder = nullptr;
int32_t g_RoomOrderCount = 0;

int32_t Room_First() { return g_RoomOrderCount > 0 && g_pRoomOrder != nullptr ? g_pRoomOrder[0] : -1; }

int32_t g_RoomMaxId = 100000;
int32_t g_RoomMaxTileId = 10000000;
GameDataChunk g_RoomChunk;

void Room_Set_maxid(int32_t id) { g_RoomMaxId = id; }
void Room_Set_maxtileid(int32_t id) { g_RoomMaxTileId = id; }

void Room_Init()
{
    g_RoomChunk.Forget();
}

bool Room_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_RoomChunk.Record(chunk, length); }

bool Room_LoadOrder(const uint8_t* order, uint32_t length)
{
    g_pRoomOrder = nullptr;
    g_RoomOrderCount = 0;
    if (order == nullptr || length < 4) {
        GameData_Error("chunk \"GEN8\": the room order is missing");
        return false;
    }
    const uint32_t count = ReadU32(order);
    if (count == 0) {
        // The game starts in the order's first room: there must be one.
        GameData_Error("chunk \"GEN8\": the room order is empty");
        return false;
    }
    if (count > uint32_t(INT32_MAX) || uint64_t(count) * 4 > uint64_t(length) - 4) {
        GameData_Error("chunk \"GEN8\": the room order of %u rooms runs past the header", count);
        return false;
    }
    g_pRoomOrder = reinterpret_cast<const int32_t*>(order + 4);
    g_RoomOrderCount = int32_t(count);
    return true;
}

int32_t Room_Last() { return g_RoomOrderCount > 0 && g_pRoomOrder != nullptr ? g_pRoomOrder[g_RoomOrderCount - 1] : -1; }

void Command_GotoRoom(int32_t room, int32_t) { New_Room = room; }

// ---------------------------------------------------------------- game-wide state

int32_t Transition_Kind = 0;
int32_t Score = 0;
int32_t Lives = -1;
double Health = 100.0;
bool Show_Score = true;
bool Show_Score_Set = false;
bool Show_Lives = false;
bool Show_Health = false;
RefString* Caption_Score = nullptr;
RefString* Caption_Lives = nullptr;
RefString* Caption_Health = nullptr;
char* Default_Caption = nullptr;
int32_t Cursor_Sprite = -1;
int32_t Current_View = 0;
int32_t Fps = 0;
double Fps_Real = 0.0;
