// The bytecode check that runs before code does: it follows every path from an
// entry point with the kinds of the stack entries (numbers, strings, variables,
// with-records) and refuses code that would read an entry as a kind it is not, pop
// more than a path pushed, or meet one instruction with two different stacks. The
// interpreter's stack holds no kinds of its own, so without it damaged code could make
// the interpreter read a number as a string or a value.
//
// Checking is lazy: each entry point (the code's entry offset, a script's entry, a
// catch or finally block when an exception reaches it) is checked when first run,
// and what a path learns is kept per instruction in the buffer's converted form.
#pragma once

#include <cstdint>
#include <vector>

struct VMBuffer;

// What the check keeps per instruction.
struct VMVerifyInfo {
    uint32_t entryHash;                           // the stack's shape before it; 0: not reached yet
    uint32_t argsHash;                            // calls: the shape with the arguments popped
    uint32_t entryNode;                           // the stack's kinds before it (VMShapeTable); 0: none known
    uint32_t afterNode;                           // ... once it has run (with the way on, not a with-loop's jump back)
    uint8_t flags;                                // VM_VERIFY_*
};

// The kinds of the stacks the check met, one node per cell: node i is (its parent
// << 4 | cell kind), node 0 the bottom, below which nothing is known. One table per
// code address, shared like the converted form. The runs read it to release what a
// frame leaves on the stack, as the stack itself holds no kinds.
struct VMShapeTable {
    std::vector<uint32_t> nodes{0};
};

enum : uint8_t {
    VM_VERIFY_RESULT_VALUE = 1,                   // after it, a value entry is on top (a run's result)
    VM_VERIFY_STACK_TYPE_M9 = 2,                  // an instance type from the stack was taken to be -9
    VM_VERIFY_STACK_TYPE_M10 = 4,                 // ... to be -10
    VM_VERIFY_ENV_VALUE = 8,                      // a with-target from the stack was taken to be -9
};

// The shape hash of an empty stack.
constexpr uint32_t VM_VERIFY_EMPTY = 2166136261u;
// The shape hash after a value entry is pushed on a stack of shape h.
uint32_t VMVerifyPushValue(uint32_t h);

// Checks the paths from byte offset start, whose stack has shape prefix (with unknown
// entries below when prefix is not VM_VERIFY_EMPTY) and, when withValue, a value entry
// on top. False with *why and *at (a byte offset) set when the code is refused.
bool VMVerifyFrom(VMBuffer* buffer, int32_t start, uint32_t prefix, bool withValue, const char** why, int32_t* at);

// Releases the strings, values and with-records that lie from sp up to end, whose
// kinds are node's (from the top down). Cells below what the check knew are left.
void VMVerifyRelease(const VMBuffer* buffer, uint32_t node, uint8_t* sp, const uint8_t* end);
// node without the value entry on its top; 0 when the top is no value.
uint32_t VMVerifyBelowValue(const VMBuffer* buffer, uint32_t node);
// What an instruction that stopped part-way (before: its stack's kinds, after: once
// run) cannot have touched: the entries below its operands, as a node and its bytes'
// distance from the instruction's stack top. False when that is not known.
bool VMVerifyUntouched(const VMBuffer* buffer, uint32_t before, uint32_t after, uint32_t* node, int64_t* skip);
