// Matrix built-ins and the matrix stack. Scripts see a matrix as an array of 16 reals
// in the renderer's row-vector layout; every value passes through single precision on
// the way in, so results carry float values.
#include "builtins/matrix_builtins.h"

#include <cmath>

#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/qf_matrix.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// Pi over 180 in single precision, so 90 degrees becomes about 1.5708. matrix_build uses it
// negated, the field-of-view builder as it stands.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kStackDepth = 50;                   // pushes held above the base entry

// Slots 0 to 50. g_matstacktop is the index of the current entry, not a count, and stays within 0
// to kStackDepth; slot 0 is the base that no pop removes.
qfMatrix g_matstack[kStackDepth + 1];
int32_t g_matstacktop = 0;

// The kind is masked before the test because flag bits may share the field. Null stands both for a
// value that is no array and for an array value without storage, so callers need only one test.
RefDynamicArrayOfRValue* ArrayOf(const RValue& value)
{
    return (value.kind & MASK_KIND_RVALUE) == VALUE_ARRAY ? value.pArray : nullptr;
}

// The length must match exactly. A true result also proves that the element storage exists, which
// ReadMatrix and WriteInPlace rely on because they index it without any check of their own.
bool HasLength(const RValue& value, int length)
{
    const RefDynamicArrayOfRValue* array = ArrayOf(value);
    return array != nullptr && array->m_Array != nullptr && array->length == length;
}

// A real is read directly and other kinds go through the general conversion. Narrowing to float
// loses digits: 16777217 arrives as 16777216.
float ElementFloat(const RValue& element)
{
    return float((element.kind & MASK_KIND_RVALUE) == VALUE_REAL ? element.val : REAL_RValue_Ex(&element));
}

// The first `count` elements of an array value as floats; the array must hold them.
void ReadMatrixFloats(const RValue& value, float* out, int count)
{
    const RefDynamicArrayOfRValue* array = ArrayOf(value);
    for (int i = 0; i < count; ++i) out[i] = ElementFloat(array->m_Array[i]);
}

// Returns a copy detached from the script's array, so a caller may later write its result into the
// same array it read from. The value must have passed a length check first.
qfMatrix ReadMatrix(const RValue& value)
{
    qfMatrix m;
    ReadMatrixFloats(value, m.m, 16);
    return m;
}

void NewRealArray(RValue& result, const float* values, int count)
{
    // The previous value of the result is released before the slot is turned into an array.
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    // Filled from the last index down: for 16 values the first store names index 15, and the later
    // ones all fall below it.
    for (int i = count - 1; i >= 0; --i) {
        RValue entry;
        SetReal(&entry, double(values[i]));
        SET_RValue_Array(&result, &entry, nullptr, i);
    }
}

// Into the caller's array, in its own storage, so every holder sees the values.
void WriteInPlace(const RValue& target, const float* values, int count)
{
    RefDynamicArrayOfRValue* array = ArrayOf(target);
    for (int i = 0; i < count; ++i) {
        // A slot of the caller's array may hold a string or another array, so it is freed before
        // the real overwrites it.
        FREE_RValue(&array->m_Array[i]);
        SetReal(&array->m_Array[i], double(values[i]));
    }
}

// A built matrix as a new array, or into the optional result argument at index `at`.
void Deliver(RValue& result, int argc, RValue* args, int at, const float* values, int count, const char* message)
{
    // With `at` 9, a call with 9 arguments returns a new array, while one with 10 writes into
    // args[9] and leaves the result slot alone.
    if (argc <= at) {
        NewRealArray(result, values, count);
        return;
    }
    // Once the optional argument is passed it must be an array of exactly `count` elements.
    // Anything else, undefined included, is an error, and nothing is written.
    if (!HasLength(args[at], count)) {
        QFError("%s", message);
        return;
    }
    WriteInPlace(args[at], values, count);
}

// The format needs exactly one %d, which receives the actual argument count. The error is raised
// here, so a caller only has to return when it gets false.
bool CountInRange(int argc, int low, int high, const char* format)
{
    if (argc >= low && argc <= high) return true;
    QFError(format, argc);
    return false;
}

// Works as a range test because view, projection and world are the consecutive kinds 0, 1 and 2.
bool KindIsSettable(int kind) { return kind >= eMatrix_View && kind <= eMatrix_World; }

}  // namespace

void QFTWS_SetMatrix(int kind, const RValue& value)
{
    // The kind is tested here as well as in the built-ins, since this function can be called
    // without passing through them.
    if (!KindIsSettable(kind)) {
        QFError("Illegal matrix type");
        return;
    }
    // Two separate refusals: a value that is no array gets the type message, an array of the wrong
    // size gets the one below.
    if (ArrayOf(value) == nullptr) {
        QFError("Illegal argument type, expecting matrix");
        return;
    }
    if (!HasLength(value, 16)) {
        QFError("Illegal matrix");
        return;
    }
    // Converted once into a local matrix, which then serves both the renderer and the extents
    // computation.
    const qfMatrix m = ReadMatrix(value);
    if (kind == eMatrix_View) {
        qfMatrix projection;
        // The extents depend on view and projection together, so setting one means fetching the
        // other. What is fetched is a local copy: changes made to it reach UpdateViewExtents but
        // not the renderer.
        Graphics::GetMatrix(eMatrix_Projection, projection.m);
        // Drawing to the window, the projection holds the window's y flip: undo it.
        if (g_RenderTargetActive != -1)
            for (int i = 1; i < 16; i += 4) projection.m[i] = -projection.m[i];
        Graphics::SetMatrix(eMatrix_View, m.m);
        UpdateViewExtents(m, projection, nullptr, nullptr);
    } else if (kind == eMatrix_Projection) {
        // The mirror case: the new projection is passed on as the script gave it, together with
        // the view currently in force.
        qfMatrix view;
        Graphics::GetMatrix(eMatrix_View, view.m);
        Graphics::SetMatrix(eMatrix_Projection, m.m);
        UpdateViewExtents(view, m, nullptr, nullptr);
    } else {
        // The world matrix takes no part in the view extents, so it is only stored.
        Graphics::SetMatrix(eMatrix_World, m.m);
    }
}

void F_D3DGetMatrix(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountInRange(argc, 1, 2, "matrix_get::Illegal argument count expected 1 or 2 got %d")) return;
    // The kind is checked before it is cast to eMatrix, so GetMatrix sees only the three known
    // values.
    const int kind = QFGetInt32(args, 0);
    if (!KindIsSettable(kind)) {
        QFError("Illegal matrix type");
        return;
    }
    float m[16];
    Graphics::GetMatrix(eMatrix(kind), m);
    Deliver(result, argc, args, 1, m, 16, "matrix_get::Illegal result matrix, expecting an array with 16 elements");
}

void F_D3DSetMatrix(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Too few arguments end the call silently, without an error; those past the second are
    // ignored.
    if (argc < 2) return;
    const int kind = QFGetInt32(args, 0);
    if (!KindIsSettable(kind)) {
        QFError("Illegal matrix type");
        return;
    }
    QFTWS_SetMatrix(kind, args[1]);
}

void F_D3DBuildMatrixIdentity(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Unlike the other builders this one takes no result argument: each call makes a new array.
    const qfMatrix m = qfMatrix::Identity();
    NewRealArray(result, m.m, 16);
}

void F_D3DBuildMatrix(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountInRange(argc, 9, 10, "matrix_build::Illegal argument count expected 9 or 10 got %d")) return;
    float v[9];
    // Elements 0 to 2 are the position, 3 to 5 the angles in degrees about x, y and z, and 6 to 8
    // the scale.
    for (int i = 0; i < 9; ++i) v[i] = QFGetFloat(args, i);
    // The angles are negated: a z angle of 90 alone, with unit scale, takes the point (1, 0, 0) to
    // (0, -1, 0).
    const float a = v[3] * -kDegreesToRadians, b = v[4] * -kDegreesToRadians, c = v[5] * -kDegreesToRadians;
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                cc = std::cos(c);
    const float sx = v[6], sy = v[7], sz = v[8];
    // Written out as one product for row vectors: turn about y, then x, then z, then scale, then
    // translate. Each scale factor multiplies a whole column, so it acts after the turn. With z =
    // 90 and scale (2, 1, 1), the point (1, 0, 0) lands on (0, -1, 0) and the x factor no longer
    // affects it.
    const float m[16] = {
        sx * (cb * cc - sa * sb * sc), sy * (cb * sc + sa * sb * cc), sz * (-ca * sb), 0.0f,
        sx * (-ca * sc),               sy * (ca * cc),                sz * sa,         0.0f,
        sx * (sb * cc + sa * cb * sc), sy * (sb * sc - sa * cb * cc), sz * (ca * cb),  0.0f,
        v[0],                          v[1],                          v[2],            1.0f,
    };
    Deliver(result, argc, args, 9, m, 16, "matrix_build::Illegal result matrix, expecting an array with 16 elements");
}

void F_D3DBuildMatrixLookat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountInRange(argc, 9, 10, "matrix_build_lookat::Illegal argument count expected 9 or 10 got %d")) return;
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = QFGetFloat(args, i);
    qfMatrix m;
    // The nine floats are three consecutive triples: the eye, the point looked at and the up
    // direction.
    qfMatrix::LookAtLH(m, v, v + 3, v + 6);
    Deliver(result, argc, args, 9, m.m, 16,
            "matrix_build_lookat::Illegal result matrix, expecting an array with 16 elements");
}

void F_D3DBuildMatrixProjOrtho(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Too few arguments must be refused before the next line reads args[0] to args[3].
    if (argc < 4) {
        QFError("matrix_build_projection_ortho::Illegal argument count expected 4 or 5 got %d", argc);
        return;
    }
    const float w = QFGetFloat(args, 0), h = QFGetFloat(args, 1), zn = QFGetFloat(args, 2), zf = QFGetFloat(args, 3);
    // At least four arguments are certain by now, so this check can only fail on more than five.
    if (!CountInRange(argc, 4, 5, "matrix_build_projection_ortho::Illegal argument count expected 4 or 5 got %d")) return;
    qfMatrix m;
    qfMatrix::OrthoLH(m, w, h, zn, zf);
    Deliver(result, argc, args, 4, m.m, 16,
            "matrix_build_projection_ortho::Illegal result matrix, expecting an array with 16 elements");
}

void F_D3DBuildMatrixProjPersp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // As in the orthographic builder, the lower bound is tested before the four reads and the
    // upper bound after them.
    if (argc < 4) {
        QFError("matrix_build_projection_perspective::Illegal argument count expected 4 or 5 got %d", argc);
        return;
    }
    const float w = QFGetFloat(args, 0), h = QFGetFloat(args, 1), zn = QFGetFloat(args, 2), zf = QFGetFloat(args, 3);
    if (!CountInRange(argc, 4, 5, "matrix_build_projection_perspective::Illegal argument count expected 4 or 5 got %d"))
        return;
    // A perspective matrix divides by width and height, so a zero would put infinities into it.
    if (w == 0.0f || h == 0.0f) {
        QFError("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    qfMatrix m;
    qfMatrix::PerspectiveLH(m, w, h, zn, zf);
    Deliver(result, argc, args, 4, m.m, 16,
            "matrix_build_projection_perspective::Illegal result matrix, expecting an array with 16 elements");
}

void F_D3DBuildMatrixProjPerspFov(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountInRange(argc, 4, 5, "matrix_build_projection_perspective_fov::Illegal argument count expected 4 or 5 got %d"))
        return;
    const float fov = QFGetFloat(args, 0), aspect = QFGetFloat(args, 1), zn = QFGetFloat(args, 2),
                zf = QFGetFloat(args, 3);
    // Tested in degrees, before the conversion. The matrix needs the cotangent of half the angle
    // and a division by the aspect, and neither exists at zero.
    if (fov == 0.0f || aspect == 0.0f) {
        QFError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    qfMatrix m;
    // This angle goes to radians without the sign change matrix_build makes: 60 becomes about
    // 1.0472.
    qfMatrix::PerspectiveFovLH(m, fov * kDegreesToRadians, aspect, zn, zf);
    Deliver(result, argc, args, 4, m.m, 16,
            "matrix_build_projection_perspective_fov::Illegal result matrix, expecting an array with 16 elements");
}

void F_D3DMatrixMultiply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountInRange(argc, 2, 3, "Illegal argument count expected 2 or 3 got %d")) return;
    if (ArrayOf(args[0]) == nullptr || ArrayOf(args[1]) == nullptr) {
        QFError("Illegal argument type expected array");
        return;
    }
    if (!HasLength(args[0], 16) || !HasLength(args[1], 16)) {
        QFError("Illegal matrix expected array with 16 elements");
        return;
    }
    qfMatrix product;
    // Both operands are copied and the product is built in a local, so the result argument may be
    // the same array as either operand.
    qfMatrix::Multiply(product, ReadMatrix(args[0]), ReadMatrix(args[1]));
    Deliver(result, argc, args, 2, product.m, 16,
            "matrix_multiply::Illegal result matrix, expecting an array with 16 elements");
}

void F_D3DMatrixTransformVertex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A wrong argument count returns silently and leaves the result slot as it was.
    if (argc < 4 || argc > 6) return;
    // A matrix shorter than 16 elements is refused as well: it would be read past its end.
    const RefDynamicArrayOfRValue* matrix = ArrayOf(args[0]);
    // Longer arrays are accepted here, where the other built-ins want exactly 16; elements past
    // the sixteenth are ignored.
    if (matrix == nullptr || matrix->m_Array == nullptr || matrix->length < 16) {
        QFError("Illegal argument type");
        return;
    }
    const float x = QFGetFloat(args, 1), y = QFGetFloat(args, 2), z = QFGetFloat(args, 3);
    const qfMatrix m = ReadMatrix(args[0]);
    float w = 1.0f;
    // An undefined fifth argument keeps w at 1, which lets a script pass a result array without
    // choosing a w.
    if (argc >= 5 && (args[4].kind & MASK_KIND_RVALUE) != VALUE_UNDEFINED) w = QFGetFloat(args, 4);
    const float* a = m.m;
    // Row vector times matrix, so the translation in elements 12 to 14 counts in proportion to w.
    // For an identity whose element 12 is 5, x = 2 gives 7 with w = 1 and 2 with w = 0.
    const float out[4] = {
        x * a[0] + y * a[4] + z * a[8] + w * a[12],
        x * a[1] + y * a[5] + z * a[9] + w * a[13],
        x * a[2] + y * a[6] + z * a[10] + w * a[14],
        x * a[3] + y * a[7] + z * a[11] + w * a[15],
    };
    // The short form returns x, y and z only. The fourth component is dropped, not divided
    // through.
    if (argc == 4) {
        NewRealArray(result, out, 3);
        return;
    }
    // A sixth argument that is no array is passed over and a new array is returned below; an array
    // of a length other than 4 is an error raised by Deliver.
    if (argc == 6 && ArrayOf(args[5]) != nullptr) {
        Deliver(result, argc, args, 5, out, 4,
                "matrix_transform_vertex::Illegal result matrix, expecting an array with 4 elements");
        return;
    }
    NewRealArray(result, out, 4);
}

void F_D3DMatrixInverse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountInRange(argc, 1, 2, "matrix_inverse: Illegal argument count expected 1 got %d")) return;
    if (ArrayOf(args[0]) == nullptr) {
        QFError("matrix_inverse: Illegal argument type expected array");
        return;
    }
    if (!HasLength(args[0], 16)) {
        QFError("matrix_inverse: Illegal matrix expected array with 16 elements");
        return;
    }
    // Inverted in a copy, so the script's matrix keeps its values unless it is also given as the
    // result array.
    qfMatrix m = ReadMatrix(args[0]);
    // A matrix without an inverse gives undefined instead of an error, and a result array passed
    // along stays untouched. Scripts can test the return value for this.
    if (!m.Invert()) {
        FREE_RValue(&result);
        result.kind = VALUE_UNDEFINED;
        return;
    }
    Deliver(result, argc, args, 1, m.m, 16, "matrix_inverse::Illegal result matrix, expecting an array with 16 elements");
}

// ---------------------------------------------------------------- the stack

void ResetMatrixStack()
{
    // Only the index and the base change; higher slots keep their old values until a push writes
    // them.
    g_matstacktop = 0;
    g_matstack[0] = qfMatrix::Identity();
}

void F_D3DMatrixStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // At index 50 the last slot is in use. The 51st push is refused here without moving the index,
    // unlike the argument refusals below.
    if (g_matstacktop >= kStackDepth) {
        QFError("matrix_stack_push() - stack is full");
        return;
    }
    // The index goes up before the argument is looked at, so a refused push still
    // leaves the stack one entry deeper (its top what the slot held) and the pop a
    // script pairs with it stays balanced.
    const int below = g_matstacktop++;
    // A push without an argument duplicates the top, so the script can change the copy and get the
    // old entry back with a pop.
    if (argc == 0) {
        g_matstack[below + 1] = g_matstack[below];
        return;
    }
    if (ArrayOf(args[0]) == nullptr) {
        QFError("matrix_stack_push() - argument must be matrix");
        return;
    }
    if (!HasLength(args[0], 16)) {
        QFError("matrix_stack_push() - matrix not valid");
        return;
    }
    // Each entry holds the pushed matrix already combined with the one below. Reading the top
    // therefore needs no walk down the stack, and a pop needs no inverse.
    qfMatrix::Multiply(g_matstack[below + 1], ReadMatrix(args[0]), g_matstack[below]);
}

void F_D3DMatrixStackPop(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Popping at the base is no error, but it puts the identity back and so discards a base that
    // matrix_stack_set had replaced.
    if (g_matstacktop <= 0) {
        ResetMatrixStack();
        return;
    }
    --g_matstacktop;
}

void F_D3DMatrixStackSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1 || ArrayOf(args[0]) == nullptr) {
        QFError("matrix_stack_set() - expects matrix");
        return;
    }
    if (!HasLength(args[0], 16)) {
        QFError("matrix_stack_set() - Illegal matrix");
        return;
    }
    // Replaces the top outright, without combining it with the entry below. On an empty stack this
    // changes the base, and the stack still counts as empty.
    g_matstack[g_matstacktop] = ReadMatrix(args[0]);
}

void F_D3DMatrixStackClear(RValue&, CInstance*, CInstance*, int, RValue*) { ResetMatrixStack(); }

void F_D3DMatrixStackTop(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The script gets its own array; changing that does not change the stack.
    NewRealArray(result, g_matstack[g_matstacktop].m, 16);
}

void F_D3DMatrixStackIsEmpty(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Empty means that the index is at the base, whatever matrix the base holds.
    SetResultReal(result, g_matstacktop == 0 ? 1.0 : 0.0);
}
