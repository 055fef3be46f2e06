// scr_lang: the text lookup. Three language tables (German 0, English 1, French 2),
// each a struct literal of every text key, built once; `L` reads the current one.
#include "foundation/foundation.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_lang_table_de);
DECLARE_GAME_SCRIPT_ID(tws_Script_lang_table_en);
DECLARE_GAME_SCRIPT_ID(tws_Script_lang_table_fr);

namespace {

GameFunc f_variable_struct_get{"variable_struct_get"}, f_array_get{"array_get"};

GameVar v_lang{"lang"}, v_lang_tbl{"lang_tbl"}, v_lang_now{"lang_now"}, v_L{"L"}, v_lang_init{"lang_init"},
    v_lang_cache{"lang_cache"}, v_lang_label{"lang_label"};

// The text keys, each a member name of the three tables, and the texts by language.
GameVar g_LangKeys[] = {
#define LANG_TEXT(key, de, en, fr) GameVar(key),
#include "foundation/lang_table.inc"
#undef LANG_TEXT
};
const char* const kTexts[3][std::size(g_LangKeys)] = {
    {
#define LANG_TEXT(key, de, en, fr) de,
#include "foundation/lang_table.inc"
#undef LANG_TEXT
    },
    {
#define LANG_TEXT(key, de, en, fr) en,
#include "foundation/lang_table.inc"
#undef LANG_TEXT
    },
    {
#define LANG_TEXT(key, de, en, fr) fr,
#include "foundation/lang_table.inc"
#undef LANG_TEXT
    },
};

// The language names' keys, in language order.
const char* const kLabelKeys[] = {"lang_de", "lang_en", "lang_fr"};

void FillTable(CInstance* self, int language)
{
    for (size_t i = 0; i < std::size(g_LangKeys); ++i) SetOwn(self, g_LangKeys[i], Str(kTexts[language][i]));
}

}  // namespace

QFRValue& tws_Script_lang_table_de(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lang_table_de", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_lang_table_de));
    FillTable(self, 0);
    return result;
}

QFRValue& tws_Script_lang_table_en(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lang_table_en", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_lang_table_en));
    FillTable(self, 1);
    return result;
}

QFRValue& tws_Script_lang_table_fr(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lang_table_fr", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_lang_table_fr));
    FillTable(self, 2);
    return result;
}

namespace {
// The three tables' literals, in language order; no global names them.
const LiteralConstructor kTables[] = {LiteralConstructor(tws_Script_lang_table_de),
                                      LiteralConstructor(tws_Script_lang_table_en),
                                      LiteralConstructor(tws_Script_lang_table_fr)};
}  // namespace

// The key's text in the current language; the key itself, unchanged, when the table
// has no text for it.
QFRValue& tws_Script_L(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_L", 1);
    if (argc < 1) return result = Undefined();
    result = Call(self, other, f_variable_struct_get, Global(v_lang_now), *args[0]);
    frame.line = 2;
    if (IsUndefined(result)) result = *args[0];
    return result;
}

QFRValue& tws_Script_lang_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lang_init", 1);
    SetGlobal(v_lang, 0);
    frame.line = 2;
    QFRValue de = New(self, other, kTables[0]), en = New(self, other, kTables[1]), fr = New(self, other, kTables[2]);
    SetGlobal(v_lang_tbl, Array(self, other, de, en, fr));
    frame.line = 3;
    Run(self, other, tws_Script_lang_cache);
    return result;
}

QFRValue& tws_Script_lang_cache(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lang_cache", 1);
    SetGlobal(v_lang_now, Index(Global(v_lang_tbl), Global(v_lang)));
    return result;
}

// Language i's own name, from its own table.
QFRValue& tws_Script_lang_label(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lang_label", 1);
    const QFRValue i = Arg(argc, args, 0);
    QFRValue table = Index(Global(v_lang_tbl), i);
    frame.line = 2;
    QFRValue keys;
    const QFRValue de = Str(kLabelKeys[0]), en = Str(kLabelKeys[1]), fr = Str(kLabelKeys[2]);
    QFTWS_CreateConstantArray(keys, self, 3, &de, &en, &fr);
    QFRValue key = Call(self, other, f_array_get, keys, i);
    frame.line = 3;
    result = Call(self, other, f_variable_struct_get, table, key);
    return result;
}

QFRValue& tws_GlobalScript_scr_lang(SCRIPT_PARAMS)
{
    BindGlobal(v_L, tws_Script_L);
    BindGlobal(v_lang_init, tws_Script_lang_init);
    BindGlobal(v_lang_cache, tws_Script_lang_cache);
    BindGlobal(v_lang_label, tws_Script_lang_label);
    return result;
}
