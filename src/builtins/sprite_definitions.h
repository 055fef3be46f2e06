// Sprites built from definition structs, as texturegroup_add describes them: size,
// origin, box, frames as page entries on the group's textures, collision masks,
// nine-slice, playback speed, and a sequence for broadcast messages and frame timing.
// Problems never stop a build: each is a line on the debug console and becomes the
// build's last diagnostic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QFObjectBase;
struct RValue;
struct STextureGroupInfo;

// Calls f(name, value) for each named member of the struct, in its member order.
template <class F>
void ForEachStructMember(QFObjectBase* object, F f);

// Writes the line to the debug console and keeps it as the last diagnostic.
void TexGroupDiagnostic(const std::string& text);
const std::string& TexGroupLastDiagnostic();
void TexGroupClearDiagnostic();

// Builds the sprite of the definition under the name on the group's textures; its
// index, or -1 when the definition has no members.
int32_t TEXGROUPADD_Init_SpriteFromStruct(const STextureGroupInfo& group, const char* name, QFObjectBase* definition);

// Sets the bit of pixel (x, y) of a mask of rowBytes per row, when it lies inside.
void SetColMaskBit(int32_t x, int32_t rowBytes, int32_t y, uint8_t* mask, int32_t maskSize);

// ---------------------------------------------------------------- template members

struct StructMemberVisit {
    const char* name;
    RValue* value;
};
// The named members of the struct in its member order.
std::vector<StructMemberVisit> StructMembers(QFObjectBase* object);

template <class F>
void ForEachStructMember(QFObjectBase* object, F f)
{
    for (const StructMemberVisit& visit : StructMembers(object)) f(visit.name, *visit.value);
}
