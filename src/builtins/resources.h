// Asset lookup by name and by reference across every asset kind, and the asset
// built-ins (asset_get_index, asset_get_type, asset_get_ids).
//
// Relies on each kind's list (objects, sprites, sounds, tilesets, paths, fonts, time
// lines, scripts, built-ins, rooms, shaders, sequences, curves, particle systems).
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Asset types; an asset reference's type id is 0x1000000 + the asset type.
enum eAssetType : int32_t {
    eAssetType_Object = 0,
    eAssetType_Sprite = 1,
    eAssetType_Sound = 2,
    eAssetType_Room = 3,
    eAssetType_Path = 4,
    eAssetType_Script = 5,                        // scripts (ids from 100000) and built-ins
    eAssetType_Font = 6,
    eAssetType_Timeline = 7,
    eAssetType_Shader = 8,
    eAssetType_Sequence = 9,
    eAssetType_AnimCurve = 10,
    eAssetType_ParticleSystem = 11,
    eAssetType_None = 12,
    eAssetType_Tileset = 13,
};

// The index of the first asset with exactly that name, trying the kinds in a fixed
// order (objects first); the type is set to the kind found and left as it was when
// nothing matches (-1).
int ResourceGetTypeIndex(const char* name, int* assetType);
// For an asset reference (type 0x1000000 + 0..13): its index, with the type set; else
// -1 and the type untouched.
int ResourceGetTypeIndex(const RValue& value, int* assetType);
// The asset's name; null when the index is negative or names no asset of that type.
// Scripts: an index below 100000 is a built-in, from 100000 a script id.
const char* ResourceGetName(int index, int assetType);
// "object", "sprite" ... "tile set"; "unknown" for 12 and anything outside 0..13.
const char* ResourceGetTypeName(int assetType);

// The id of the built-in registered under exactly that name; -1 for none and for
// "@@" names.
int BuiltInScriptFind(const char* name);
// The name of built-in id; null outside 0 .. the number of built-ins.
const char* BuiltInScriptIdName(int id);

void F_ResourceGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ResourceGetType(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ResourceGetIds(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Registers the resource area's built-ins in their fixed order (their ids).
void InitResourceFunctions();
