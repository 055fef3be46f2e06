// The layer built-ins called by name, as scripts call them, on a room of the test's
// own that is the current room; errors are raised, warnings captured.
#pragma once

#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "core/rvalue_convert.h"
#include "layer_fixture.h"
#include "layers/layer_builtin_args.h"
#include "support/output_capture.h"


// The size check must come first: with a longer end the unsigned subtraction would wrap and
// compare would throw. An empty end always matches.
inline bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class LayerBuiltins : public LayerRoom {
protected:
    // Runs once per suite, and the lookup of one known name keeps a second suite in the same
    // process from registering the functions again.
    static void SetUpTestSuite()
    {
        int id = -1;
        if (!Code_Function_Find("layer_get_id", &id)) CLayerManager::InitLayerFunctions();
    }
    void SetUp() override
    {
        LayerRoom::SetUp();
        // Needs the base SetUp first, which provides m_room.
        Run_Room = m_room;
        CLayerManager::m_nTargetRoom = -1;
    }
    void TearDown() override
    {
        CLayerManager::m_nTargetRoom = -1;
        CLayerManager::m_ForceDepth = false;
        CLayerManager::m_ForcedDepth = 0.0f;
        // These statics outlive the test, so the pointer is cleared after the delete; otherwise
        // the next TearDown would delete it again.
        delete CLayerManager::m_pScriptInstance;
        CLayerManager::m_pScriptInstance = nullptr;
        LayerRoom::TearDown();
    }

    // The report or warning a call makes; empty when none.
    std::string Message(const char* name, const std::vector<QFRValue>& args)
    {
        std::string warnings;
        std::string report = errors.During([&] {
            Call(name, args);
            // Read inside the captured run, straight after the call.
            warnings = OutputCapture::Text();
        });
        return report + warnings;
    }

    int32_t NewLayer(int depth, const char* name = nullptr)
    {
        // Without a name the call passes one argument, not an empty second one.
        QFRValue r = name != nullptr ? Call("layer_create", {R(depth), S(name)}) : Call("layer_create", {R(depth)});
        EXPECT_EQ(r.Kind(), VALUE_REF);
        return RefIndex(r);
    }
    static QFRValue L(int32_t id) { return V(MakeRef(REF_LAYER, id)); }
    int32_t NewBackground(int32_t layer, int sprite = 0) { return int32_t(Call("layer_background_create", {L(layer), R(sprite)}).val); }
    int32_t NewSprite(int32_t layer, double x = 0, double y = 0, int sprite = 0)
    {
        return int32_t(Call("layer_sprite_create", {L(layer), R(x), R(y), R(sprite)}).val);
    }
    std::vector<double> Reals(const RValue& array)
    {
        std::vector<double> out;
        // A result that is not an array gives an empty list, so a comparison fails instead of
        // reading a wrong member.
        if (array.Kind() != VALUE_ARRAY) return out;
        for (int i = 0; i < array.pArray->length; ++i) {
            const RValue& v = array.pArray->m_Array[i];
            // References become their plain index, so ids and numbers can be compared in one list.
            out.push_back(v.Kind() == VALUE_REF ? double(RefIndex(v)) : REAL_RValue(&v));
        }
        return out;
    }

    RaisedErrors raised;
    ErrorCapture errors;
};

