// The particle-system resource built-ins: particle_add from a description struct,
// particle_get_info / part_system_get_info back to one, particle_delete and
// particle_exists.
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "world/particle_builtins.h"
#include "world/particle_system.h"
#include "world/particle_type.h"
#include "world/world_chunks.h"

namespace {

// The float fields of a type as the description struct names them, in its order.
struct FloatKey {
    // The key as scripts spell it, paired with a pointer to member. Both directions use the pair:
    // ReadType writes through it and PutType reads through it, so a changed or added row affects
    // particle_add and the info structs together.
    const char* key;
    float RParticleType::*field;
};
// Row order is reading order, so it decides which of several bad members gets reported. With both
// size_xmin and yscale given as strings, the error names size_xmin.
constexpr FloatKey kSizeKeys[] = {
    {"size_xmin", &RParticleType::sizeXMin},     {"size_xmax", &RParticleType::sizeXMax},
    {"size_ymin", &RParticleType::sizeYMin},     {"size_ymax", &RParticleType::sizeYMax},
    {"size_xincr", &RParticleType::sizeXIncr},   {"size_yincr", &RParticleType::sizeYIncr},
    {"size_xwiggle", &RParticleType::sizeXWiggle}, {"size_ywiggle", &RParticleType::sizeYWiggle},
    {"xscale", &RParticleType::xScale},          {"yscale", &RParticleType::yScale},
};
// Kept apart from the size keys because the life, death and step members come between the two
// groups, both when ReadType reads them and when PutType writes them.
constexpr FloatKey kMotionKeys[] = {
    {"speed_min", &RParticleType::speedMin},     {"speed_max", &RParticleType::speedMax},
    {"speed_incr", &RParticleType::speedIncr},   {"speed_wiggle", &RParticleType::speedWiggle},
    {"dir_min", &RParticleType::dirMin},         {"dir_max", &RParticleType::dirMax},
    {"dir_incr", &RParticleType::dirIncr},       {"dir_wiggle", &RParticleType::dirWiggle},
    {"grav_amount", &RParticleType::gravAmount}, {"grav_dir", &RParticleType::gravDir},
    {"ang_min", &RParticleType::angMin},         {"ang_max", &RParticleType::angMax},
    {"ang_incr", &RParticleType::angIncr},       {"ang_wiggle", &RParticleType::angWiggle},
};

// ---------------------------------------------------------------- reading (particle_add)

// What particle_add builds before anything is kept; undone on the first error.
class AddReader {
public:
    // The struct is borrowed from the script argument. It is read during Read and not freed here.
    explicit AddReader(QFObjectBase* top) : m_top(top) {}
    ~AddReader()
    {
        // Commit and Fail both leave m_types empty, so after either of them this loop has nothing
        // to do. It matters when the reader goes out of scope by another way, such as an
        // exception, while types are still uncommitted.
        for (int32_t t : m_types) ParticleType_Destroy(t);
    }

    bool Read();
    // On success: the new resource, owning what was built.
    int32_t Commit();

private:
    // Reports after undoing everything; QFError may not return.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool ReadEmitter(int index, QFObjectBase* from, SEmitter& e);
    bool ReadType(int index, QFObjectBase* from, int32_t t);
    // A key of an emitter ("emitters[i].key") or of its type ("emitters[i].parttype.key").
    std::string Where(int index, bool inType, const char* key) const;
    bool Number(QFObjectBase* from, const char* key, const std::string& where, double& out);
    // A switch, a real or a bool: true above 0.5 as the bool conversion has it or, with
    // anyNonZero (the description's top-level switches), for any number but 0.
    bool Bool(QFObjectBase* from, const char* key, const std::string& where, bool& out, bool anyNonZero = false);

    QFObjectBase* m_top;
    std::vector<int32_t> m_types;                 // made here, destroyed unless committed
    // Each emitter is owned here until Commit releases it to PSEmitter_Add. Clearing the vector
    // before that point deletes the emitters.
    std::vector<std::unique_ptr<SEmitter>> m_emitters;
    int32_t m_xorigin = 0, m_yorigin = 0, m_drawOrder = 0;
    bool m_global = false;
};

// Returns false in every case, so a caller can report and leave in one statement. It takes an
// asset index on each run, so a refused description must reach it once: callers return as soon as
// a read gives false and do not call it again.
bool AddReader::Fail(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Formatting is done first, into a local buffer, because the values passed in may describe
    // things that are about to be destroyed. Text beyond 511 characters is cut off and the result
    // stays terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    for (int32_t t : m_types) ParticleType_Destroy(t);
    m_types.clear();
    m_emitters.clear();
    // The asset was made before its members were read, and its entry stays behind
    // empty: a refused description still takes an asset index.
    CParticleSystem::CreateNull();
    // The finished text goes through "%s" so that a percent sign in it is not taken as a format
    // directive. This comes last because nothing after it is sure to run.
    QFError("%s", text);
    return false;
}

std::string AddReader::Where(int index, bool inType, const char* key) const
{
    // For index 2 and key life_min inside a type, this gives the running function's name followed
    // by " emitters[2].parttype.life_min". The index counts from 0, as in the script's array.
    return std::string(GetFunctionName(g_pFunction)) + " emitters[" + std::to_string(index) + "]." + (inType ? "parttype." : "") + key;
}

// True means "carry on", not "found": an absent key leaves out as it was, so whatever the caller
// put there beforehand is the default. A value of another kind, a bool included, is refused and
// not converted.
bool AddReader::Number(QFObjectBase* from, const char* key, const std::string& where, double& out)
{
    RValue* v = from->FindValue(key);
    if (v == nullptr) return true;
    if (v->Kind() != VALUE_REAL) return Fail("%s invalid type (%s) needs to be a number", where.c_str(), KindName(*v));
    out = v->val;
    return true;
}

// Like Number, an absent key returns true and keeps the caller's default. Reals and bools are both
// accepted, and both are compared through val when anyNonZero is set.
bool AddReader::Bool(QFObjectBase* from, const char* key, const std::string& where, bool& out, bool anyNonZero)
{
    RValue* v = from->FindValue(key);
    if (v == nullptr) return true;
    if (v->Kind() != VALUE_REAL && v->Kind() != VALUE_BOOL)
        return Fail("%s invalid type (%s) needs to be a bool", where.c_str(), KindName(*v));
    // A real such as 0.3 or -1 is not 0, where the bool conversion makes it false.
    out = anyNonZero ? v->val != 0.0 : BOOL_RValue(v);
    return true;
}

// Reads the top-level members first and the emitters after them, keeping everything in the reader.
// Each false return has passed through Fail, so the caller has nothing left to report or undo.
bool AddReader::Read()
{
    const char* fn = GetFunctionName(g_pFunction);
    double x = 0, y = 0;
    bool oldToNew = true;
    if (!Number(m_top, "xorigin", std::string(fn) + " xorigin", x)) return false;
    if (!Number(m_top, "yorigin", std::string(fn) + " yorigin", y)) return false;
    RValue* order = m_top->FindValue("oldtonew");
    if (order != nullptr && !Bool(m_top, "oldtonew", std::string(fn) + " oldtonew", oldToNew, true)) return false;
    if (!Bool(m_top, "global_space", std::string(fn) + " global_space", m_global, true)) return false;
    m_xorigin = RealToInt32(x);
    m_yorigin = RealToInt32(y);
    // The script switch and the stored field run in opposite senses. A given oldtonew of 0 stores
    // 1, while 0.3, true or an absent key stores 0. BuildParticleSystemInfo turns it back by
    // testing for 0.
    m_drawOrder = order != nullptr && !oldToNew ? 1 : 0;
    RValue* list = m_top->FindValue("emitters");
    // A description without emitters is valid and gives a resource that has none. A present key
    // that is not an array is an error.
    if (list == nullptr) return true;
    if (list->Kind() != VALUE_ARRAY || list->pArray == nullptr)
        return Fail("%s emitters invalid type (%s) needs to be an array", fn, KindName(*list));
    for (int i = 0; i < list->pArray->length; ++i) {
        RValue& item = list->pArray->m_Array[i];
        if (item.Kind() != VALUE_OBJECT || item.pObj == nullptr)
            return Fail("%s emitters[%d] invalid type (%s) needs to be a struct", fn, i, KindName(item));
        auto e = std::make_unique<SEmitter>();
        e->live = true;
        // An error here also undoes the earlier elements: if emitters[2] is bad, the types made
        // for emitters[0] and emitters[1] are destroyed by Fail as well.
        if (!ReadEmitter(i, item.pObj, *e)) return false;
        // Added after the emitter has been read in full, so m_emitters holds no half-filled
        // entries for Commit to register.
        m_emitters.push_back(std::move(e));
    }
    return true;
}

bool AddReader::ReadEmitter(int i, QFObjectBase* from, SEmitter& e)
{
    const char* fn = GetFunctionName(g_pFunction);
    if (RValue* name = from->FindValue("name")) {
        if (name->Kind() != VALUE_STRING)
            return Fail("%s invalid type (%s) needs to be a string", Where(i, false, "name").c_str(), KindName(*name));
        e.name = RValueText(*name);
    }
    // Members are read, and ranges checked, in the description's own order: the first
    // bad member is the one reported.
    auto number = [&](const char* key, double& out) { return Number(from, key, Where(i, false, key), out); };
    // The limits are inclusive and are tested on the converted integer, since that is what gets
    // stored. The test also runs when the key is absent, so the emitter's preset value has to lie
    // within the range too.
    auto inRange = [&](const char* key, int32_t& out, int32_t low, int32_t high, const char* format) {
        double v = double(out);
        if (!number(key, v)) return false;
        out = RealToInt32(v);
        return out >= low && out <= high ? true : Fail(format, fn, i, out);
    };
    // The field's present value goes in as the default. Widening a float to double and narrowing
    // it again is exact, so an absent key leaves the field unchanged.
    auto single = [&](const char* key, float& out) {
        double v = double(out);
        if (!number(key, v)) return false;
        out = float(v);
        return true;
    };
    // The || chain stops at the first reader that returns false, so one bad member gives one
    // report and one reserved asset index. Collecting the results before testing them would break
    // both.
    if (!inRange("mode", e.mode, -1, 1,
                 "%s emitters[%d].mode invalid value (%d) needs to be a valid particle emitter mode constant") ||
        !single("number", e.number) || !Bool(from, "relative", Where(i, false, "relative"), e.relative) ||
        !number("delay_min", e.delayMin) || !number("delay_max", e.delayMax) || !inRange("delay_unit", e.delayUnit, 0, 1,
                 "%s emitters[%d].delay_unit invalid value (%d) needs to be a valid time source unit constant") ||
        !number("interval_min", e.intervalMin) || !number("interval_max", e.intervalMax) ||
        !inRange("interval_unit", e.intervalUnit, 0, 1,
                 "%s emitters[%d].interval_unit invalid value (%d) needs to be a valid time source unit constant") || !single("xmin", e.xmin) || !single("xmax", e.xmax) ||
        !single("ymin", e.ymin) || !single("ymax", e.ymax) ||
        !inRange("distribution", e.distribution, 0, 2,
                 "%s emitters[%d].distribution invalid value (%d) needs to be a valid particle emitter distribution constant") ||
        !inRange("shape", e.shape, 0, 3,
                 "%s emitters[%d].shape invalid value (%d) needs to be a valid particle emitter shape constant") ||
        !Bool(from, "enabled", Where(i, false, "enabled"), e.enabled))
        return false;
    RValue* pt = from->FindValue("parttype");
    if (pt == nullptr) return true;
    if (pt->Kind() == VALUE_REF) {
        if (RefType(*pt) != REF_PARTICLE_TYPE)
            return Fail("%s emitters[%d].parttype invalid type (%s) needs to be a particle type ref", fn, i,
                        KindName(*pt));
        // A type given by reference stays the script's own. It is not put into m_types, so neither
        // Fail nor the committed resource's list of owned types covers it.
        e.type = RefIndex(*pt);
        return true;
    }
    if (pt->Kind() != VALUE_OBJECT || pt->pObj == nullptr)
        return Fail("%s emitters[%d].parttype invalid type (%s) needs to be a particle type ref or a struct", fn, i, KindName(*pt));
    const int32_t t = ParticleType_Create();
    // Recorded before its members are read, so that an error inside ReadType finds the new type in
    // the list and destroys it.
    m_types.push_back(t);
    // ReadType does not look at color_mode, so a type described by a struct gets this mode
    // whatever that key says. The struct supplies three colours, color1 to color3.
    ParticleType_Get(t)->colourMode = 2;
    if (!ReadType(i, pt->pObj, t)) return false;
    e.type = t;
    return true;
}

bool AddReader::ReadType(int i, QFObjectBase* from, int32_t index)
{
    // The reference stays good while reading because ReadType creates no further types. After a
    // Fail the type is gone, so every path returns straight away without touching t again.
    RParticleType& t = *ParticleType_Get(index);
    const char* fn = GetFunctionName(g_pFunction);
    // In the description's own order: the first bad member is the one reported.
    auto integer = [&](const char* key, int32_t& out) {
        double v = double(out);
        if (!Number(from, key, Where(i, true, key), v)) return false;
        out = RealToInt32(v);
        return true;
    };
    auto single = [&](const char* key, float& out) {
        double v = double(out);
        if (!Number(from, key, Where(i, true, key), v)) return false;
        out = float(v);
        return true;
    };
    // These flags use the bool conversion, unlike the top-level switches: an animate of 0.3 is
    // false, while a global_space of 0.3 is true.
    auto flag = [&](const char* key, bool& out) { return Bool(from, key, Where(i, true, key), out); };
    // Death and step types must be references. A nested struct is accepted for an emitter's
    // parttype but not here, so reading does not recurse.
    auto typeRef = [&](const char* key, int32_t& out) {
        RValue* ref = from->FindValue(key);
        if (ref == nullptr) return true;
        if (ref->Kind() != VALUE_REF || RefType(*ref) != REF_PARTICLE_TYPE)
            return Fail("%s invalid type (%s) needs to be a particle type ref", Where(i, true, key).c_str(), KindName(*ref));
        out = RefIndex(*ref);
        return true;
    };
    auto floats = [&](const FloatKey* begin, const FloatKey* end) {
        for (const FloatKey* k = begin; k != end; ++k)
            if (!single(k->key, t.*(k->field))) return false;
        return true;
    };
    if (RValue* sprite = from->FindValue("sprite")) {
        if (sprite->Kind() != VALUE_REF || RefType(*sprite) != REF_SPRITE)
            return Fail("%s invalid type (%s) needs to be a sprite ref", Where(i, true, "sprite").c_str(), KindName(*sprite));
        t.sprite = RefIndex(*sprite);
    }
    if (!integer("frame", t.subimage) || !flag("animate", t.animate) || !flag("stretch", t.stretch) ||
        !flag("random", t.random) || !integer("shape", t.shape))
        return false;
    // The value is already in the type when it is tested. That is harmless because Fail destroys
    // the type, and the number for the message is copied into the call beforehand.
    if (t.shape < 0 || t.shape > 13)
        return Fail("%s emitters[%d].parttype.shape invalid value (%d) needs to be a valid particle shape constant", fn, i,
                    t.shape);
    if (!floats(std::begin(kSizeKeys), std::end(kSizeKeys)) || !integer("life_min", t.lifeMin) ||
        !integer("life_max", t.lifeMax) || !typeRef("death_type", t.deathType) ||
        !integer("death_number", t.deathNumber) || !typeRef("step_type", t.stepType) ||
        !integer("step_number", t.stepNumber) || !floats(std::begin(kMotionKeys), std::end(kMotionKeys)) ||
        !flag("ang_relative", t.angRelative))
        return false;
    const char* colourKeys[3] = {"color1", "color2", "color3"};
    for (int k = 0; k < 3; ++k) {
        // The colour passes through a signed integer and back without losing bits. 0xFF000000
        // becomes -16777216 and returns as 0xFF000000, so an absent key keeps the colour that was
        // there.
        int32_t c = int32_t(t.colour[k]);
        if (!integer(colourKeys[k], c)) return false;
        t.colour[k] = uint32_t(c);
    }
    const char* alphaKeys[3] = {"alpha1", "alpha2", "alpha3"};
    for (int k = 0; k < 3; ++k)
        if (!single(alphaKeys[k], t.alpha[k])) return false;
    return flag("additive", t.additive);
}

// Call once, after Read has returned true. Nothing is refused at this stage: the values were
// checked while reading, so the resource is created and filled in one go.
int32_t AddReader::Commit()
{
    CParticleSystem* s = CParticleSystem::Create();
    s->m_xorigin = m_xorigin;
    s->m_yorigin = m_yorigin;
    s->m_drawOrder = m_drawOrder;
    s->m_globalSpace = m_global;
    for (auto& e : m_emitters) {
        // PSEmitter_Add receives the raw pointer, and from then on the emitter is known by index.
        // That index goes into two lists: the resource's emitters and the ones it owns.
        const int32_t index = PSEmitter_Add(e.release());
        s->AddEmitter(index);
        s->m_ownedEmitters.push_back(index);
    }
    s->m_ownedTypes = m_types;
    // The indices have just been copied to the resource. Without this clear the destructor would
    // destroy types that the resource now uses.
    m_types.clear();
    m_emitters.clear();
    return s->m_index;
}

// ---------------------------------------------------------------- writing (get_info)

QFObjectBase* NewStruct(RValue& value, CInstance* self, CInstance* other)
{
    // The value is overwritten with a new object, so it should hold nothing that still needs
    // freeing. Callers pass a fresh local or, for the result, free it first. The returned pointer
    // is borrowed from value.
    SetUndefined(&value);
    QFSetInstance(&value);
    JS_GenericObjectConstructor(value, self, other, 0, nullptr);
    return value.pObj;
}

void PutRef(QFObjectBase* owner, const char* key, int32_t type, int32_t index)
{
    RValue ref = MakeRef(type, index);
    owner->Add(key, ref, 0);
}

void PutType(QFObjectBase* e, const char* key, int32_t index, CInstance* self, CInstance* other)
{
    const RParticleType* t = ParticleType_Get(index);
    // A missing type still yields the key, holding undefined, so scripts can read parttype without
    // first testing that it is there.
    if (t == nullptr) {
        RValue undefined;
        SetUndefined(&undefined);
        e->Add(key, undefined, 0);
        return;
    }
    RValue value;
    QFObjectBase* s = NewStruct(value, self, other);
    PutRef(s, "ind", REF_PARTICLE_TYPE, index);
    PutRef(s, "sprite", REF_SPRITE, t->sprite);
    s->Add("frame", double(t->subimage), 0);
    s->Add("animate", t->animate, 0);
    s->Add("stretch", t->stretch, 0);
    s->Add("random", t->random, 0);
    s->Add("shape", double(t->shape), 0);
    for (const FloatKey& k : kSizeKeys) s->Add(k.key, double(t->*(k.field)), 0);
    s->Add("life_min", double(t->lifeMin), 0);
    s->Add("life_max", double(t->lifeMax), 0);
    PutRef(s, "death_type", REF_PARTICLE_TYPE, t->deathType);
    s->Add("death_number", double(t->deathNumber), 0);
    PutRef(s, "step_type", REF_PARTICLE_TYPE, t->stepType);
    s->Add("step_number", double(t->stepNumber), 0);
    for (const FloatKey& k : kMotionKeys) s->Add(k.key, double(t->*(k.field)), 0);
    s->Add("ang_relative", t->angRelative, 0);
    s->Add("color_mode", double(t->colourMode), 0);
    // Six colours are written but ReadType takes back three, so color4 to color6 are lost when an
    // info struct is passed to particle_add.
    const char* colourKeys[6] = {"color1", "color2", "color3", "color4", "color5", "color6"};
    for (int k = 0; k < 6; ++k) s->Add(colourKeys[k], double(t->colour[k]), 0);
    s->Add("alpha1", double(t->alpha[0]), 0);
    s->Add("alpha2", double(t->alpha[1]), 0);
    s->Add("alpha3", double(t->alpha[2]), 0);
    s->Add("additive", t->additive, 0);
    e->Add(key, value, 0);
    FREE_RValue(&value);
}

// The meaning of ind depends on the source: for a running system it is the position in that
// system's emitter list, for a resource it is the index PSEmitter_Get takes.
void PutEmitter(RValue& array, QFObjectBase* owner, const SEmitter& from, int32_t ind, bool runtime, CInstance* self,
                CInstance* other)
{
    RValue value;
    QFObjectBase* e = NewStruct(value, self, other);
    PutRef(e, "ind", REF_PARTICLE_EMITTER, ind);
    e->Add("name", from.name.c_str(), 0);
    e->Add("mode", double(from.mode), 0);
    e->Add("number", double(from.number), 0);
    e->Add("relative", from.relative, 0);
    e->Add("delay_min", from.delayMin, 0);
    e->Add("delay_max", from.delayMax, 0);
    e->Add("delay_unit", double(from.delayUnit), 0);
    e->Add("interval_min", from.intervalMin, 0);
    e->Add("interval_max", from.intervalMax, 0);
    e->Add("interval_unit", double(from.intervalUnit), 0);
    e->Add("xmin", double(from.xmin), 0);
    e->Add("xmax", double(from.xmax), 0);
    e->Add("ymin", double(from.ymin), 0);
    e->Add("ymax", double(from.ymax), 0);
    e->Add("distribution", double(from.distribution), 0);
    e->Add("shape", double(from.shape), 0);
    e->Add("enabled", from.enabled, 0);
    // In a running system an emitter with number 0 is shown without its type, by passing -1 as the
    // index. For a resource the type is written even when number is 0.
    PutType(e, "parttype", runtime && from.number == 0.0f ? -1 : from.type, self, other);
    // Writing at the current length appends: the first emitter goes to slot 0, the next to slot 1.
    SET_RValue_Array(&array, &value, owner, array.pArray->length);
    FREE_RValue(&value);
}

}  // namespace

void BuildParticleSystemInfo(RValue& result, CInstance* self, CInstance* other, int32_t index, bool runtime)
{
    // One of two sources is used. With runtime set, index names a running system and the resource
    // it came from supplies just the name. Otherwise index names the resource and all values come
    // from it.
    const RParticleSystem* system = runtime ? RParticleSystemManager::Get(index) : nullptr;
    const CParticleSystem* asset = runtime ? (system != nullptr ? CParticleSystem::Get(system->asset) : nullptr)
                                           : CParticleSystem::Get(index);
    // An unknown index leaves result exactly as the caller passed it, which is why result is freed
    // after this test and not before.
    if (runtime ? system == nullptr : asset == nullptr) return;
    FREE_RValue(&result);
    QFObjectBase* s = NewStruct(result, self, other);
    s->Add("name", asset != nullptr && asset->m_pName != nullptr ? asset->m_pName : "", 0);
    s->Add("xorigin", runtime ? double(system->xorigin) : double(asset->m_xorigin), 0);
    s->Add("yorigin", runtime ? double(system->yorigin) : double(asset->m_yorigin), 0);
    s->Add("xdraw", runtime ? double(system->x) : 0.0, 0);
    s->Add("ydraw", runtime ? double(system->y) : 0.0, 0);
    s->Add("oldtonew", runtime ? system->oldToNew : asset->m_drawOrder == 0, 0);
    s->Add("global_space", runtime ? system->globalSpace : asset->m_globalSpace, 0);
    if (runtime) {
        s->Add("angle", double(system->angle), 0);
        s->Add("color", double(system->colour), 0);
    }
    RValue emitters;
    SetUndefined(&emitters);
    MakeArrayValue(&emitters, s);
    if (runtime) {
        for (size_t i = 0; i < system->emitters.size(); ++i)
            PutEmitter(emitters, s, *system->emitters[i], int32_t(i), true, self, other);
    } else {
        // The resource's list is walked from its end. Testing before the decrement keeps the
        // unsigned counter from wrapping: a size of 3 visits 2, 1, 0, and a size of 0 visits
        // nothing. Indices without an emitter are skipped, so the array can be shorter than the
        // list.
        for (size_t j = asset->m_emitters.size(); j-- > 0;)
            if (const SEmitter* e = PSEmitter_Get(asset->m_emitters[j]))
                PutEmitter(emitters, s, *e, asset->m_emitters[j], false, self, other);
    }
    s->Add("emitters", emitters, 0);
    FREE_RValue(&emitters);
}

void F_ParticleAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        QFError("%s: Illegal argument count expected 1 got %d", GetFunctionName(g_pFunction), argc);
        return;
    }
    if (args[0].Kind() != VALUE_OBJECT || args[0].pObj == nullptr) {
        QFError("%s argument 0 invalid type (%s) needs to be a struct", GetFunctionName(g_pFunction), KindName(args[0]));
        return;
    }
    AddReader reader(args[0].pObj);
    // On false the error has been reported and everything undone, and result is left untouched.
    if (!reader.Read()) return;
    const int32_t index = reader.Commit();
    FREE_RValue(&result);
    result = MakeRef(REF_PARTICLE_RESOURCE, index);
}

void F_ParticleDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    const int32_t index = QFGetRef(p.get(), 0, REF_PARTICLE_RESOURCE, [](int32_t i) { return CParticleSystem::Get(i) != nullptr; },
                                   false, false);
    // Deleting a null pointer does nothing, so an index without a resource needs no extra test
    // here.
    delete CParticleSystem::Get(index);
}

void F_ParticleExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    const int32_t index = QFGetRef(p.get(), 0, REF_PARTICLE_RESOURCE, -1, nullptr, true, true);
    SetBoolResult(result, CParticleSystem::Get(index) != nullptr);
}

void F_ParticleGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    RValue& a = p.get()[0];
    // The same built-in serves both kinds of handle. A reference to a running system is described
    // from its current state; anything else is read as a resource, plain numbers included.
    if (a.Kind() == VALUE_REF && RefType(a) == REF_PARTICLE_SYSTEM) {
        BuildParticleSystemInfo(result, self, other, RefIndex(a), true);
        return;
    }
    const int32_t index = QFGetRef(p.get(), 0, REF_PARTICLE_RESOURCE, -1, nullptr, true, false);
    BuildParticleSystemInfo(result, self, other, index, false);
}
