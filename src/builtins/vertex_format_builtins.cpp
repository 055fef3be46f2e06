// The vertex_format_ built-ins over the format table (gfx/vertex_format.h).
#include "builtins/vertex_format_builtins.h"

#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "gfx/gl_device.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_format.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"

// Builds vertex formats from script calls, one element at a time, and hands finished ones to the
// format table. Begin allocates g_NewFormat and sets g_FormatBit to 1, an add appends an element
// tagged with the current bit and moves the bit left, and end clears g_NewFormat, registers the
// format and returns a reference to it. Those two globals are the only building state, so one
// format can be under construction at a time. Delete, get_info and exists work on finished formats
// and read their reference through VertexFormatArg.
int32_t VertexFormatArg(RValue* args, int i)
{
    return QFGetRef(args, i, REF_VERTEX_FORMAT, 0, nullptr, true, false);
}

namespace {

using Args = RValue*;

// Appends an element to the format being built, with the built-in's own messages.
void AddFormatElement(const char* name, qfVertexType type, qfVertexUsage usage)
{
    if (g_NewFormat == nullptr) {
        QFError("%s(): haven't started a new format.", name);
        return;
    }
    // The bit starts at 1 and moves left once per element, so after 32 elements it has been
    // shifted out and is 0. Zero therefore means the format is full; the elements already added
    // stay as they are.
    if (g_FormatBit == 0) {
        QFError("%s(): Too many elements", name);
        return;
    }
    // The bit is used before it moves: the first element gets 1, the second 2, the third 4.
    g_NewFormat->Add(type, usage, g_FormatBit);
    g_FormatBit <<= 1;
}

template <const char* Name, qfVertexType Type, qfVertexUsage Usage>
void F_Add(RValue&, CInstance*, CInstance*, int, Args)
{
    AddFormatElement(Name, Type, Usage);
}

// Named arrays are needed because a string literal cannot be a template argument. Spellings that
// share a handler also share its name, so an error from the color row says colour.
constexpr char kPosition[] = "vertex_format_add_position";
constexpr char kPosition3d[] = "vertex_format_add_position_3d";
constexpr char kNormal[] = "vertex_format_add_normal";
constexpr char kColour[] = "vertex_format_add_colour";
constexpr char kTexcoord[] = "vertex_format_add_textcoord";

// value becomes a new plain struct.
void NewPlainStruct(RValue& value, CInstance* self, CInstance* other)
{
    // Callers pass a value that owns nothing, freshly set undefined or just freed, because the old
    // contents are not released here.
    QFSetInstance(&value);
    JS_GenericObjectConstructor(value, self, other, 0, nullptr);
}

constexpr BuiltinRow kVertexFormatRows[] = {
    {"vertex_format_begin", F_VertexFormat_Begin, 0},
    {"vertex_format_add_position", F_Add<kPosition, eVT_Float2, eVU_Position>, 0},
    {"vertex_format_add_position_3d", F_Add<kPosition3d, eVT_Float3, eVU_Position>, 0},
    {"vertex_format_add_normal", F_Add<kNormal, eVT_Float3, eVU_Normal>, 0},
    {"vertex_format_add_colour", F_Add<kColour, eVT_Colour, eVU_Colour>, 0},
    {"vertex_format_add_color", F_Add<kColour, eVT_Colour, eVU_Colour>, 0},
    {"vertex_format_add_textcoord", F_Add<kTexcoord, eVT_Float2, eVU_TexCoord>, 0},
    {"vertex_format_add_texcoord", F_Add<kTexcoord, eVT_Float2, eVU_TexCoord>, 0},
    {"vertex_format_add_custom", F_VertexFormat_Add_Custom, 2},
    {"vertex_format_end", F_VertexFormat_End, 0},
    {"vertex_format_delete", F_VertexFormat_Delete, 1},
    {"vertex_format_get_info", F_VertexFormat_Get_Info, 1},
    {"vertex_format_exists", F_VertexFormat_Exists, 1},
};

}  // namespace

void InitVertexFormats() { RegisterRows(kVertexFormatRows); }

void F_VertexFormat_Begin(RValue& result, CInstance*, CInstance*, int argc, Args)
{
    FREE_RValue(&result);
    // This stays the result on success too; the reference to the format comes from
    // vertex_format_end.
    SetReal(&result, -1.0);
    if (argc != 0) {
        QFError("vertex_format_begin(): Illegal argument count");
        return;
    }
    // Refusing here keeps the half-built format reachable; overwriting the pointer would lose it.
    if (g_NewFormat != nullptr) {
        QFError("vertex_format_begin(): Can't start a new format, still creating another one.");
        return;
    }
    g_NewFormat = new VertexFormat;
    g_FormatBit = 1;
}

void F_VertexFormat_Add_Custom(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<2> a(argc, args);
    const int type = QFGetInt32(a.get(), 0);
    int usage = QFGetInt32(a.get(), 1);
    // Both ranges are checked on plain ints, before the casts to the enums further down.
    if (type < eVT_Float1 || type > eVT_UByte4) {
        QFError("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > 14) {
        QFError("vertex_format_add_custom(): illegal usage");
        return;
    }
    // An element added with usage 5 cannot be told from one added with 6 afterwards.
    if (usage == 5 || usage == 6) usage = eVU_TexCoord;
    // Without a format being built there is nothing to add to: reported as the other adds are.
    if (g_NewFormat == nullptr) {
        QFError("vertex_format_add_custom(): haven't started a new format.");
        return;
    }
    // Custom elements past the 32nd carry bit 0: they are added all the same.
    g_NewFormat->Add(qfVertexType(type), qfVertexUsage(usage), g_FormatBit);
    // Custom elements use up the same bits as the fixed adds, which stop with an error once the
    // bit reaches 0.
    g_FormatBit <<= 1;
}

void F_VertexFormat_End(RValue& result, CInstance*, CInstance*, int, Args)
{
    if (g_NewFormat == nullptr) {
        QFError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    VertexFormat* f = g_NewFormat;
    // Clearing the pointer lets the next vertex_format_begin succeed; f carries the format through
    // the steps below.
    g_NewFormat = nullptr;
    g_FormatBit = 1;
    AddVertexFormat(f);
    CreateNativeVertexFormat(f);
    FREE_RValue(&result);
    result = MakeRef(REF_VERTEX_FORMAT, f->m_ID);
}

void F_VertexFormat_Delete(RValue&, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t id = VertexFormatArg(a.get(), 0);
    // Flushed before the deletion, so that queued drawing goes out while the format still exists.
    Graphics::Flush();
    if (VertexFormat* f = GetVertexFormat(id)) DeleteVertexFormat(f);
}

void F_VertexFormat_Get_Info(RValue& result, CInstance* self, CInstance* other, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    const VertexFormat* f = GetVertexFormat(VertexFormatArg(a.get(), 0));
    // An unknown format raises no error here and leaves the result as it came in.
    if (f == nullptr) return;
    RValue elements;
    SetUndefined(&elements);
    MakeArrayValue(&elements, nullptr);
    for (int i = 0; i < f->NumElements(); ++i) {
        const VertexElement& e = f->m_Elements[size_t(i)];
        RValue item;
        SetUndefined(&item);
        NewPlainStruct(item, self, other);
        item.pObj->Add("usage", e.usage, 0);
        item.pObj->Add("type", e.type, 0);
        item.pObj->Add("size", VertexFormat::GetTypeSize(e.type), 0);
        item.pObj->Add("offset", e.offset, 0);
        SET_RValue_Array(&elements, &item, nullptr, i);
        FREE_RValue(&item);
    }
    // Replaced only now, once the element array is complete.
    FREE_RValue(&result);
    NewPlainStruct(result, self, other);
    result.pObj->Add("stride", int(f->m_ByteSize), 0);
    result.pObj->Add("num_elements", f->NumElements(), 0);
    result.pObj->Add("elements", elements, 0);
    FREE_RValue(&elements);
}

void F_VertexFormat_Exists(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    PaddedArgs<1> a(argc, args);
    SetBoolResult(result, VertexFormatExists(VertexFormatArg(a.get(), 0)));
}
