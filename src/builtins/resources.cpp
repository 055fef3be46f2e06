// Asset lookup by name and reference, and the asset built-ins.
#include "builtins/resources.h"

#include <vector>

#include "audio/audio_sounds.h"
#include "builtins/arrays.h"
#include "core/core_hooks.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/json_reference_hooks.h"
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "gfx/gfx_chunks.h"
#include "layers/tileset.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/timeline_main.h"
#include "script/asset_lookup_hooks.h"
#include "script/builtin_args.h"
#include "script/code_constant.h"
#include "script/code_function.h"
#include "script/script_main.h"
#include "sequence/sequence_chunks.h"
#include "world/path.h"
#include "world/world_chunks.h"

namespace {

// Name lookups walk a table of per-kind finders and stop at the first hit, while name-by-index
// goes the other way through a switch that asks the kind's own list. The script built-ins sit on
// top: they take either a reference, which already carries type and index, or a name, which has to
// be searched for. Scripts and built-in functions share one asset type and are told apart by this
// boundary: 42 is a slot in the_functions, 100003 a script id. At start-up, static initialisers
// put the lookups into hook tables, through which other parts of the program reach them.
constexpr int32_t kScriptIdBase = 100000;

// The kinds in lookup order: a name that two kinds share resolves to the earlier.
struct NamedKind {
    // Gives the asset's index, or a negative number for no match; zero is a valid index.
    int32_t (*find)(const char* name);
    eAssetType type;
};
// Lambdas without captures turn into plain function pointers, which gives the finders one
// signature. Script_Find_Id comes before BuiltInScriptFind, so a script hides a built-in function
// of the same name; both report eAssetType_Script.
const NamedKind kLookupOrder[] = {
    {Object_Find, eAssetType_Object},
    {Sprite_Find, eAssetType_Sprite},
    {Audio_Find, eAssetType_Sound},
    {Tileset_Find, eAssetType_Tileset},
    {[](const char* n) { return int32_t(Path_Find(n)); }, eAssetType_Path},
    {Font_Find, eAssetType_Font},
    {TimeLine_Find, eAssetType_Timeline},
    {[](const char* n) { return int32_t(Script_Find_Id(n)); }, eAssetType_Script},
    {[](const char* n) { return int32_t(BuiltInScriptFind(n)); }, eAssetType_Script},
    {Room_Find, eAssetType_Room},
    {Shader_Find, eAssetType_Shader},
    {Sequence_Find, eAssetType_Sequence},
    {AnimCurve_Find, eAssetType_AnimCurve},
    {CParticleSystem::Find, eAssetType_ParticleSystem},
};

// The name when the kind's list says the asset exists, else null.
const char* NameIf(bool exists, const char* name) { return exists ? name : nullptr; }

// A bit test, so type numbers above the known kinds pass as well; the ResourceGetTypeIndex
// overload for values tests the exact range instead.
bool IsAssetReference(const RValue& value) { return (RefType(value) & REF_ASSET) != 0; }

}  // namespace

// ---------------------------------------------------------------- lookup

int ResourceGetTypeIndex(const char* name, int* assetType)
{
    if (name == nullptr) return -1;
    for (const NamedKind& kind : kLookupOrder) {
        const int32_t index = kind.find(name);
        if (index >= 0) {
            if (assetType != nullptr) *assetType = kind.type;
            return index;
        }
    }
    return -1;
}

int ResourceGetTypeIndex(const RValue& value, int* assetType)
{
    if (value.Kind() != VALUE_REF) return -1;
    const int32_t type = RefType(value);
    // The type word is REF_ASSET plus the asset type, so 0x01000004 passes and becomes 4, a path.
    // Whether the index still names an asset is not checked here; ResourceGetName does that.
    if (type < REF_ASSET || type > REF_ASSET + eAssetType_Tileset) return -1;
    if (assetType != nullptr) *assetType = type - REF_ASSET;
    return RefIndex(value);
}

const char* ResourceGetName(int index, int assetType)
{
    if (index < 0) return nullptr;
    // NameIf's arguments are both evaluated before the call, so the kind's name getter runs
    // whether or not the asset exists, and the test only picks which result goes back.
    switch (assetType) {
    case eAssetType_Object: return NameIf(Object_Exists(index), Object_Name(index));
    case eAssetType_Sprite: return NameIf(Sprite_Exists(index), Sprite_Name(index));
    case eAssetType_Sound: return NameIf(Audio_SoundExists(index), Audio_SoundGetName(index));
    case eAssetType_Room: return NameIf(Room_Exists(index), Room_Name(index));
    case eAssetType_Path: return NameIf(Path_Exists(index), Path_Name(index));
    case eAssetType_Script:
        if (index < kScriptIdBase) return BuiltInScriptIdName(index);
        return NameIf(Script_Exists(index), Script_Id_Name(index));
    case eAssetType_Font: return NameIf(Font_Exists(index), Font_Name(index));
    case eAssetType_Timeline: return NameIf(TimeLine_Exists(index), TimeLine_Name(index));
    case eAssetType_Shader: return NameIf(ShaderExists(index), Shader_Name(index));
    case eAssetType_Sequence: return NameIf(Sequence_Exists(index), Sequence_Name(index));
    case eAssetType_AnimCurve: return NameIf(AnimCurve_Exists(index), AnimCurve_Name(index));
    case eAssetType_ParticleSystem: {
        // The pointer has to be tested before m_pName is read, so this case can't go through
        // NameIf.
        const CParticleSystem* system = CParticleSystem::Get(index);
        return system != nullptr ? system->m_pName : nullptr;
    }
    case eAssetType_Tileset: return NameIf(Tileset_Exists(index), Tileset_Name(index));
    default: return nullptr;
    }
}

const char* ResourceGetTypeName(int assetType)
{
    static const char* const kNames[] = {"object", "sprite",   "sound",           "room",
                                         "path",   "script",   "font",            "timeline",
                                         "shader", "sequence", "animation curve", "particle system",
                                         "unknown", "tile set"};
    // Keeps the index within the 14 entries, whose order must follow eAssetType; slot 12 is filled
    // for eAssetType_None so that 13 lands on the tile set.
    if (assetType < 0 || assetType > eAssetType_Tileset) return "unknown";
    return kNames[assetType];
}

int BuiltInScriptFind(const char* name)
{
    // The second character is read only after the first proved to be '@', so an empty name is not
    // read past its terminator.
    if (name == nullptr || (name[0] == '@' && name[1] == '@')) return -1;
    const int32_t* index = the_functions_lookup.Find(name);
    return index != nullptr ? *index : -1;
}

const char* BuiltInScriptIdName(int id)
{
    // A negative id is refused too: it would index before the table.
    if (id < 0 || id >= kScriptIdBase || id >= the_numb) return nullptr;
    return the_functions[id].f_name;
}

// ---------------------------------------------------------------- built-ins

void F_ResourceGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const RValue& arg = a.get()[0];
    if (arg.Kind() == VALUE_REF) {
        SetResultReal(result, IsAssetReference(arg) ? RefIndex(arg) : -1.0);
        return;
    }
    // Anything but a reference is taken as a name. The constant lookup fills result itself, so
    // result is released first and no SetResultReal follows.
    const char* name = QFGetString(a.get(), 0);
    FREE_RValue(&result);
    Code_Constant_Find(name, &result);
}

void F_ResourceGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const RValue& arg = a.get()[0];
    double type = -1.0;
    if (arg.Kind() == VALUE_REF) {
        // The low byte is the asset type: 0x0100000D gives 13, a tile set.
        if (IsAssetReference(arg)) type = RefType(arg) & 0xFF;
    } else {
        int found = -1;
        if (ResourceGetTypeIndex(QFGetString(a.get(), 0), &found) >= 0) type = found;
    }
    SetResultReal(result, type);
}

void F_ResourceGetIds(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t type = QFGetInt32(a.get(), 0);
    std::vector<int32_t> ids;
    // A type without a case, 12 or 99 for instance, leaves ids empty, and the script gets an empty
    // array.
    switch (type) {
    case eAssetType_Object: Object_List(ids); break;
    case eAssetType_Sprite: Sprite_List(ids); break;
    case eAssetType_Sound: Audio_SoundList(ids); break;
    case eAssetType_Room: Room_List(ids); break;
    case eAssetType_Path: Path_List(ids); break;
    case eAssetType_Script: Script_List(ids); break;
    case eAssetType_Font: Font_List(ids); break;
    case eAssetType_Timeline: TimeLine_List(ids); break;
    case eAssetType_Shader: Shader_List(ids); break;
    case eAssetType_Sequence: Sequence_List(ids); break;
    case eAssetType_AnimCurve: AnimCurve_List(ids); break;
    case eAssetType_ParticleSystem: CParticleSystem::List(ids); break;
    case eAssetType_Tileset: Tileset_List(ids); break;
    default: break;
    }
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    RefDynamicArrayOfRValue* array = result.pArray;
    // Sized once before the loop, because the elements are then written straight into m_Array
    // without growing it.
    ResizeArray(array, int(ids.size()));
    // For sprites, id 3 becomes a reference of type 0x01000001 with index 3, a form that
    // F_ResourceGetType can decode again.
    for (size_t i = 0; i < ids.size(); ++i) array->m_Array[i] = MakeRef(REF_ASSET + type, ids[i]);
}

namespace {

// Filled as the program starts, so that every program linking this file has the
// core's resource names in value text ...
const bool g_resourceNameHookFilled = (g_CoreHooks.resourceName = ResourceGetName, true);
// ... the asset constants', the tag manager's and the JSON code's lookups by name ...
const bool g_resourcesAssetLookupHooksFilled =
    (g_AssetLookupHooks.indexOf = static_cast<int (*)(const char*, int*)>(ResourceGetTypeIndex), true);
// ... and their names by index.
const bool g_resourcesJsonReferenceHooksFilled = (g_JsonReferenceHooks.assetName = ResourceGetName, true);

}  // namespace
