// The booted game in one of its menu rooms: entered with room_goto and stepped as the
// runner's timer steps it, keys pressed through the runner's own key injection, the
// screen's instance found by its object's name. The effect sounds, url_open and the
// folder panel are recorded instead of heard or shown; the settings file is put back
// after each test, and the game goes back to the title room.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/rvalue_convert.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "persist/persist.h"
#include "platform/shell.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "screens/screens.h"
#include "script/code_function.h"
#include "support/png_decode.h"

class ScreenFixture : public GameFixture {
public:
    enum Key { kBackspace = 8, kEnter = 13, kEscape = 27, kLeft = 37, kUp = 38, kRight = 39, kDown = 40 };

    // What the recorders saw.
    static inline std::vector<int> s_sounds;               // menu sounds' indices, in playing order
    static inline std::vector<std::string> s_urls;         // url_open's arguments

protected:
    void SetUp() override
    {
        m_hadIni = std::filesystem::exists(Ini());
        if (m_hadIni) std::filesystem::copy_file(Ini(), Backup(), std::filesystem::copy_options::overwrite_existing);
        Swap("audio_play_sound", RecordSound, m_play);
        Swap("url_open", RecordUrl, m_url);
        s_sounds.clear();
        s_urls.clear();
        SetGlobal(s_sfx_on, true);
        SetGlobal(s_vol_sfx, 0.9);
    }
    void TearDown() override
    {
        for (int key : {kBackspace, kEnter, kEscape, kLeft, kUp, kRight, kDown}) Press(false, key);
        GoTo(kRoomTitle);
        Function_Replace("audio_play_sound", m_play);
        Function_Replace("url_open", m_url);
        if (m_hadIni) std::filesystem::rename(Backup(), Ini());
        else std::filesystem::remove(Ini());
        Script(tws_Script_save_load);
        Script(tws_Script_lang_apply, 1);
        SetGlobal(s_input_lock, false);
    }

    static std::string Ini() { return SaveArea() + "/pelmont.ini"; }
    static std::string Backup() { return SaveArea() + "/pelmont.ini.screens"; }

    // One step of the game, as the runner's timer runs it.
    static void Step()
    {
        Shell_HandleEvents();
        timerFunc();
    }
    static void Press(bool down, int key) { Call(Self(), Self(), down ? s_press : s_release, key); }
    // A key pressed for one step and let go; the step after sees it released.
    static void Tap(int key)
    {
        Press(true, key);
        Step();
        Press(false, key);
    }
    // Keys pressed together for one step and let go together.
    static void Tap(std::initializer_list<int> keys)
    {
        for (int key : keys) Press(true, key);
        Step();
        for (int key : keys) Press(false, key);
    }
    static void Steps(int n)
    {
        for (int i = 0; i < n; ++i) Step();
    }

    // Enters the room and runs its first step; at least one step, so that a change a
    // test left queued (a chase start goes to the race) is never carried into the next.
    static void GoTo(int room)
    {
        Call(Self(), Self(), s_room_goto, AssetRef(kAssetRoom, room));
        int i = 0;
        do Step();
        while (++i < 10 && Current_Room != room);
    }

    // The running room's instance of the object, null when there is none.
    static CInstance* Find(const char* object)
    {
        if (Run_Room == nullptr) return nullptr;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
            if (i->m_pObject != nullptr && i->m_pObject->m_pName != nullptr && std::strcmp(i->m_pObject->m_pName, object) == 0)
                return i;
        return nullptr;
    }
    static double Num(const QFRValue& value) { return double(value.val); }
    static std::string Text(const QFRValue& value)
    {
        const char* text = value;
        return text != nullptr ? text : "<not a text>";
    }

    // The arguments of every call of a built-in while an event runs: texts as they
    // are, numbers as "%.10g" (a colour as its decimal number).
    using Calls = std::vector<std::vector<std::string>>;
    static Calls CallsDuring(const char* builtin, void (*event)(CInstance*, CInstance*), CInstance* instance)
    {
        TRoutine original = nullptr;
        Swap(builtin, RecordCall, original);
        s_calls.clear();
        event(instance, instance);
        Function_Replace(builtin, original);
        return s_calls;
    }
    // The texts an event draws at full alpha (the shadow copies left out), each as
    // "x,y text colour" with the colour in hex.
    static std::vector<std::string> TextsDrawn(void (*event)(CInstance*, CInstance*), CInstance* instance)
    {
        std::vector<std::string> texts;
        for (const auto& call : CallsDuring("draw_text_transformed_colour", event, instance)) {
            if (call.size() < 11 || call[10] != "1") continue;
            char colour[16];
            std::snprintf(colour, sizeof colour, "%06X", unsigned(std::stoul(call[6])));
            texts.push_back(call[0] + "," + call[1] + " " + call[2] + " " + colour);
        }
        return texts;
    }

    static inline GameFunc s_press{"keyboard_key_press"}, s_release{"keyboard_key_release"}, s_room_goto{"room_goto"},
        s_array_length{"array_length"};
    static inline GameVar s_sfx_on{"sfx_on"}, s_vol_sfx{"vol_sfx"}, s_input_lock{"input_lock"};

private:
    static void Swap(const char* name, TRoutine recorder, TRoutine& original)
    {
        int id = -1;
        Code_Function_Find(name, &id);
        const char* found = nullptr;
        int arguments = 0;
        Code_Function_GET_the_function(id, &found, &original, &arguments);
        Function_Replace(name, recorder);
    }
    static inline Calls s_calls;
    static void RecordCall(RValue&, CInstance*, CInstance*, int argc, RValue* args)
    {
        std::vector<std::string> row;
        for (int i = 0; i < argc; ++i) {
            if (KindOf(args[i]) == VALUE_STRING) {
                row.push_back(QFGetString(args, i));
            } else {
                char number[32];
                std::snprintf(number, sizeof number, "%.10g", QFGetReal(args, i));
                row.push_back(number);
            }
        }
        s_calls.push_back(row);
    }
    // Only the menu sounds (priority 6, not looping): the music a screen's room starts
    // is not the screen's doing.
    static void RecordSound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
    {
        if (argc >= 3 && QFGetInt32(args, 1) == 6 && !BOOL_RValue(&args[2]))
            s_sounds.push_back(int(uint32_t(args[0].v64) & 0xFFFFFF));
        SetReal(&result, -1);
    }
    static void RecordUrl(RValue&, CInstance*, CInstance*, int argc, RValue* args)
    {
        const char* text = argc > 0 ? QFGetString(args, 0) : nullptr;
        s_urls.push_back(text != nullptr ? text : "");
    }
    bool m_hadIni = false;
    TRoutine m_play = nullptr, m_url = nullptr;
};
