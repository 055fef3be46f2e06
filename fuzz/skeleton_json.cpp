// The skeleton loader's JSON reader over outside text (skeleton files added at run
// time, and the game file's skeleton blocks): the input, cut at its first zero byte,
// is read into a tree whose counts, texts and lookups must agree; the tree's memory
// must stay within the input's budget and all of it must be freed.
#include <cstdint>
#include <cstring>
#include <string>

#include "skeleton/skeletal_hooks.h"
#include "skeleton/skeletal_json.h"
#include "support/harness.h"

namespace {

void Walk(Json* node, const char* begin, const char* end, int depth)
{
    fuzz::Check(depth < 100000, "the tree is no deeper than the text");
    fuzz::Check(node->type >= Json_False && node->type <= Json_Object, "a node has one of the seven kinds");
    int children = 0;
    for (Json* c = node->child; c != nullptr; c = c->next) {
        ++children;
        Walk(c, begin, end, depth + 1);
        if (node->type == Json_Object) {
            fuzz::Check(c->name != nullptr, "object members have names");
            fuzz::Check(Json_getItem(node, c->name) != nullptr, "a member's own name finds a member");
        }
    }
    fuzz::Check(children == node->size, "size counts the children");
    if (node->type == Json_String) fuzz::Check(node->valueString != nullptr, "a string has its text");
    if (node->type == Json_Array && node->size > 0)
        fuzz::Check(Json_getItemAtIndex(node, node->size - 1) != nullptr, "the last index finds the last element");
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    Skeleton_InstallMemoryHooks();
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::NothingLeft clean;
    {
        fuzz::MemoryBudget budget(size);
        Json* root = Json_create(text.c_str());
        if (root == nullptr) {
            const char* at = Json_getError();
            fuzz::Check(at != nullptr, "a refused text says where");
            fuzz::Check(at >= text.c_str() && at <= text.c_str() + std::strlen(text.c_str()), "the error lies in the text");
        } else {
            Walk(root, text.c_str(), text.c_str() + text.size(), 0);
            Json_getString(root, "skeleton", nullptr);
            Json_getFloat(root, "x", 0);
            Json_dispose(root);
        }
    }
    clean.Finish("a read tree frees all it made");
    return 0;
}
