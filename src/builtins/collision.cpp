// Collision query built-ins over the runner's collision queries and the tilemap tests.
//
// A target is an object index, an instance id, -3 for all, a tilemap reference, or an
// array of these walked in order. Rectangles and lines are searched in the calling
// context's collision domain; points, circles and ellipses in every domain.
#include "builtins/collision.h"

#include <algorithm>
#include <cmath>

#include "builtins/tilemap_collision.h"
#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/memory_manager.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "layers/layer_manager.h"
#include "runner/collision_queries.h"
#include "runner/collision_tree.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"

namespace {

constexpr int32_t kNoCollisionInstance = -4;
constexpr const char* kEllipseBadHandle =
    "Collision test being called with handle that isn't a tilemap, instance or object %d\n";

enum class Shape { Point, Rectangle, Ellipse, Line };

// One built-in call: the shape, its flags, and where its report and distances come from.
struct Query {
    Shape shape;
    float x1, y1, x2, y2;                         // a point uses x1, y1
    bool precise;
    bool notMe;
    CInstance* self;
    const char* badHandle;                        // the wrong-reference report
};

// The tilemap test for the shape; a hit appends the reference to list when given.
bool TilemapHit(const Query& q, const RValue& ref, CDS_List* list)
{
    const int32_t id = RefIndex(ref);
    switch (q.shape) {
    case Shape::Point: return Tilemap_PointPlace(id, list, q.x1, q.y1);
    case Shape::Rectangle: return Tilemap_CollisionRect(q.x1, q.y1, q.x2, q.y2, id, list, q.precise);
    case Shape::Ellipse: return Tilemap_CollisionEllipse(id, list, q.precise, q.x1, q.y1, q.x2, q.y2);
    case Shape::Line: break;
    }
    return Tilemap_CollisionLine(id, list, q.precise, q.x1, q.y1, q.x2, q.y2);
}

// The runner's command for the shape: the first hit, or every hit appended to list.
CInstance* RunCommand(const Query& q, int32_t target, CDS_List* list)
{
    switch (q.shape) {
    case Shape::Point: return Command_CollisionPoint(q.self, q.x1, q.y1, target, q.precise, q.notMe, list);
    case Shape::Rectangle:
        return Command_CollisionRectangle(q.self, q.x1, q.y1, q.x2, q.y2, GetCollisionDomainForContext(q.self),
                                          target, q.precise, q.notMe, list);
    case Shape::Ellipse:
        return Command_CollisionEllipse(q.self, q.x1, q.y1, q.x2, q.y2, target, q.precise, q.notMe, list);
    case Shape::Line: break;
    }
    return Command_CollisionLine(q.self, q.x1, q.y1, q.x2, q.y2, GetCollisionDomainForContext(q.self), target,
                                 q.precise, q.notMe, list);
}

void AppendValue(CDS_List* list, const RValue& value) { list->Add(&value); }

// Tests one target that is not an array. Single form (list null): the hit's reference
// goes to *hit and the result is true. List form: every hit goes to the list.
bool TestOne(const Query& q, const RValue& target, CDS_List* list, RValue* hit)
{
    if (target.Kind() == VALUE_REF) {
        const int32_t type = RefType(target);
        if (type == REF_TILEMAP) {
            if (!TilemapHit(q, target, list)) return false;
            if (list == nullptr) *hit = target;
            return true;
        }
        if (type != REF_OBJECT && type != REF_INSTANCE) QFError(q.badHandle, type);
    }
    CInstance* found = RunCommand(q, INT32_RValue(&target), list);
    if (found == nullptr) return false;
    *hit = MakeRef(REF_INSTANCE, found->i_id);
    return true;
}

// The single form's answer: the first hit over the target (an array in order).
RValue FirstHit(const Query& q, const RValue& target)
{
    RValue hit = MakeRef(REF_INSTANCE, kNoCollisionInstance);
    if (target.Kind() != VALUE_ARRAY) {
        TestOne(q, target, nullptr, &hit);
        return hit;
    }
    const RefDynamicArrayOfRValue* array = target.pArray;
    for (int32_t i = 0; array != nullptr && i < array->length; ++i) {
        const RValue& element = array->m_Array[i];
        if (element.Kind() == VALUE_REF && RefType(element) == REF_TILEMAP) {
            if (TilemapHit(q, element, nullptr)) return element;
            continue;
        }
        CInstance* found = RunCommand(q, INT32_RValue(&element), nullptr);
        if (found != nullptr) return MakeRef(REF_INSTANCE, found->i_id);
    }
    return hit;
}

// Every hit over the target into the temporary list.
void AllHits(const Query& q, const RValue& target, CDS_List* temp)
{
    RValue unused;
    if (target.Kind() != VALUE_ARRAY) {
        TestOne(q, target, temp, &unused);
        return;
    }
    const RefDynamicArrayOfRValue* array = target.pArray;
    for (int32_t i = 0; array != nullptr && i < array->length; ++i) {
        const RValue& element = array->m_Array[i];
        if (element.Kind() == VALUE_REF && RefType(element) == REF_TILEMAP) {
            TilemapHit(q, element, temp);
            continue;
        }
        RunCommand(q, INT32_RValue(&element), temp);
    }
}

bool IsInstanceSelf(const CInstance* self) { return self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE; }

// Reads the shape arguments before the target and the two flags after it.
Query ReadQuery(Shape shape, int coords, CInstance* self, RValue* a, const char* badHandle)
{
    Query q{shape, 0, 0, 0, 0, false, false, self, badHandle};
    float* out[4] = {&q.x1, &q.y1, &q.x2, &q.y2};
    for (int i = 0; i < coords; ++i) *out[i] = QFGetFloat(a, i);
    q.precise = QFGetBool(a, coords + 1);
    q.notMe = QFGetBool(a, coords + 2) && IsInstanceSelf(self);
    return q;
}

void SetHit(RValue& result, const RValue& hit)
{
    FREE_RValue(&result);
    result = hit;
}

// The ds list of a list form, fetched before any other argument is read; null after
// the ds-list error.
CDS_List* ResultList(RValue* a, int listArg) { return F_DsListGetCDS(QFGetInt32(a, listArg)); }

// The list form's tail: every hit, the count, and the append.
void CollisionListForm(RValue& result, const Query& q, RValue* a, int listArg, CDS_List* list, float refX, float refY)
{
    const bool ordered = QFGetBool(a, listArg + 1);
    CDS_List temp;
    AllHits(q, a[listArg - 3], &temp);
    SetReal(&result, double(temp.Size()));
    AppendCollisionResults(&temp, list, ordered, refX, refY);
}

// The circle as the ellipse of its box.
Query CircleQuery(CInstance* self, RValue* a)
{
    const float x = QFGetFloat(a, 0), y = QFGetFloat(a, 1), r = QFGetFloat(a, 2);
    Query q{Shape::Ellipse, x - r, y - r, x + r, y + r, QFGetBool(a, 4), false, self, kEllipseBadHandle};
    q.notMe = QFGetBool(a, 5) && IsInstanceSelf(self);
    return q;
}

Query EllipseQuery(CInstance* self, RValue* a) { return ReadQuery(Shape::Ellipse, 4, self, a, kEllipseBadHandle); }

// The shared bodies of the circle and ellipse built-ins; list distances are from the
// centre of the ellipse's box.
void CallEllipseCollision(RValue& result, const Query& q, const RValue& target) { SetHit(result, FirstHit(q, target)); }

void CallEllipseCollisionList(RValue& result, const Query& q, RValue* a, int listArg, CDS_List* list)
{
    CollisionListForm(result, q, a, listArg, list, (q.x1 + q.x2) / 2.0f, (q.y1 + q.y2) / 2.0f);
}

// The squared distance from a tilemap element's offsets to the point; 0 for an id
// that names no tilemap with tile data in the target room.
float TilemapDistance(int32_t id, float x, float y)
{
    CLayer* layer = nullptr;
    CLayerElementBase* base = CLayerManager::GetElementFromID(CLayerManager::GetTargetRoomObj(), id, &layer);
    if (base == nullptr || (base->m_type & 0xFFFF) != eLayerElementType_Tilemap) return 0.0f;
    const auto* element = static_cast<const CLayerTilemapElement*>(base);
    if (element->m_pTiles == nullptr) return 0.0f;
    const float dx = element->m_x - x, dy = element->m_y - y;
    return dx * dx + dy * dy;
}

}  // namespace

// ---------------------------------------------------------------- results

int SortFunc(const SCollisionDistance& a, const SCollisionDistance& b)
{
    if (a.m_distance < b.m_distance) return -1;
    if (a.m_distance > b.m_distance) return 1;
    return 0;
}

void AppendCollisionResults(CDS_List* results, CDS_List* list, bool ordered, float x, float y)
{
    const int32_t count = results->Size();
    if (count == 0) return;
    if (!ordered) {
        for (int32_t i = 0; i < count; ++i) {
            const RValue* entry = results->GetValue(i);
            if (entry->Kind() == VALUE_REF && RefType(*entry) == REF_TILEMAP) {
                AppendValue(list, *entry);
            } else if (entry->Kind() == VALUE_PTR) {
                const CInstance* instance = static_cast<const CInstance*>(entry->ptr);
                AppendValue(list, MakeRef(REF_INSTANCE, instance != nullptr ? instance->i_id : -1));
            }
        }
        return;
    }
    auto* entries = static_cast<SCollisionDistance*>(
        MemoryManager::Alloc(sizeof(SCollisionDistance) * size_t(count), __FILE__, __LINE__, true));
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        const RValue* entry = results->GetValue(i);
        SCollisionDistance& d = entries[used];
        if (entry->Kind() == VALUE_REF && RefType(*entry) == REF_TILEMAP) {
            d = {entry->v64, TilemapDistance(RefIndex(*entry), x, y)};
        } else if (entry->Kind() == VALUE_PTR) {
            const CInstance* instance = static_cast<const CInstance*>(entry->ptr);
            const float dx = instance->i_x - x, dy = instance->i_y - y;
            d = {MakeRef(REF_INSTANCE, instance->i_id).v64, dx * dx + dy * dy};
        } else {
            continue;
        }
        // A NaN position sorts last, so the comparison stays a strict ordering.
        if (std::isnan(d.m_distance)) d.m_distance = INFINITY;
        ++used;
    }
    std::sort(entries, entries + used,
              [](const SCollisionDistance& a, const SCollisionDistance& b) { return SortFunc(a, b) < 0; });
    for (int32_t i = 0; i < used; ++i) {
        RValue ref;
        ref.v64 = entries[i].m_ref;
        ref.flags = 0;
        ref.kind = VALUE_REF;
        AppendValue(list, ref);
    }
    MemoryManager::Free(entries);
}

// ---------------------------------------------------------------- built-ins

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    const Query q = ReadQuery(Shape::Point, 2, self, a.get(),
                                 "collision_point being called with handle that isn't a tilemap, instance or object %d\n");
    SetHit(result, FirstHit(q, a.get()[2]));
}

void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> a(argc, args);
    CDS_List* list = ResultList(a.get(), 5);
    if (list == nullptr) return;
    const Query q = ReadQuery(
        Shape::Point, 2, self, a.get(),
        "collision_point_list being called with handle that isn't a tilemap, instance or object %d\n");
    CollisionListForm(result, q, a.get(), 5, list, q.x1, q.y1);
}

void F_CollisionRectangle(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> a(argc, args);
    const Query q = ReadQuery(
        Shape::Rectangle, 4, self, a.get(),
        "collision_rectangle being called with handle that isn't a tilemap, instance or object %d\n");
    SetHit(result, FirstHit(q, a.get()[4]));
}

void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<9> a(argc, args);
    CDS_List* list = ResultList(a.get(), 7);
    if (list == nullptr) return;
    const Query q = ReadQuery(
        Shape::Rectangle, 4, self, a.get(),
        "collision_rectangle_list being called with handle that isn't a tilemap, instance or object %d\n");
    CollisionListForm(result, q, a.get(), 7, list, (q.x1 + q.x2) / 2.0f, (q.y1 + q.y2) / 2.0f);
}

void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    CallEllipseCollision(result, CircleQuery(self, a.get()), a.get()[3]);
}

void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<8> a(argc, args);
    CDS_List* list = ResultList(a.get(), 6);
    if (list == nullptr) return;
    CallEllipseCollisionList(result, CircleQuery(self, a.get()), a.get(), 6, list);
}

void F_CollisionEllipse(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> a(argc, args);
    CallEllipseCollision(result, EllipseQuery(self, a.get()), a.get()[4]);
}

void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<9> a(argc, args);
    CDS_List* list = ResultList(a.get(), 7);
    if (list == nullptr) return;
    CallEllipseCollisionList(result, EllipseQuery(self, a.get()), a.get(), 7, list);
}

void F_CollisionLine(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<7> a(argc, args);
    const Query q = ReadQuery(Shape::Line, 4, self, a.get(),
                                 "collision_line being called with handle that isn't a tilemap, instance or object %d\n");
    SetHit(result, FirstHit(q, a.get()[4]));
}

void F_CollisionLineList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PaddedArgs<9> a(argc, args);
    CDS_List* list = ResultList(a.get(), 7);
    if (list == nullptr) return;
    const Query q = ReadQuery(
        Shape::Line, 4, self, a.get(),
        "collision_line_list being called with handle that isn't a tilemap, instance or object %d\n");
    CollisionListForm(result, q, a.get(), 7, list, q.x1, q.y1);
}

void InitCollisionFunctions()
{
    Function_Add("collision_point", F_CollisionPoint, 5, false);
    Function_Add("collision_point_list", F_CollisionPointList, 7, false);
    Function_Add("collision_rectangle", F_CollisionRectangle, 7, false);
    Function_Add("collision_rectangle_list", F_CollisionRectangleList, 9, false);
    Function_Add("collision_circle", F_CollisionCircle, 6, false);
    Function_Add("collision_circle_list", F_CollisionCircleList, 8, false);
    Function_Add("collision_ellipse", F_CollisionEllipse, 7, false);
    Function_Add("collision_ellipse_list", F_CollisionEllipseList, 9, false);
    Function_Add("collision_line", F_CollisionLine, 7, false);
    Function_Add("collision_line_list", F_CollisionLineList, 9, false);
}
