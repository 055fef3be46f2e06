// scr_devlog: the developer log, one text file per run in the save area, written only
// in developer mode. Each line opens the file, appends and closes it again.
//
// Two runs whose first lines fall in one second would share a name: the later run
// takes the next free name ("-2", "-3" ...) rather than emptying the earlier log, and a
// file that cannot be opened loses its line instead of raising an error per write.
#include "foundation/foundation.h"
#include "persist/persist.h"

namespace {

BuiltinVar b_current_year{"current_year"}, b_current_month{"current_month"}, b_current_day{"current_day"},
    b_current_hour{"current_hour"}, b_current_minute{"current_minute"}, b_current_second{"current_second"},
    b_working_directory{"working_directory"};

GameFunc f_string{"string"}, f_string_format{"string_format"}, f_string_replace{"string_replace"},
    f_file_exists{"file_exists"}, f_file_text_open_write{"file_text_open_write"},
    f_file_text_open_append{"file_text_open_append"}, f_file_text_write_string{"file_text_write_string"},
    f_file_text_writeln{"file_text_writeln"}, f_file_text_close{"file_text_close"};

GameVar v_dev_mode{"dev_mode"}, v_dev_file{"dev_file"}, v_dev_pad2{"dev_pad2"}, v_dev_stamp{"dev_stamp"},
    v_dev_log{"dev_log"}, v_dev_toggle{"dev_toggle"};

const char* const kTitleLine = "FLINTOP: Vexra Entwicklerprotokoll - ALPHA 0.2.0 BUILD 58";

// Writes one line to an open file.
void WriteLine(CInstance* self, CInstance* other, const QFRValue& file, const QFRValue& text)
{
    Call(self, other, f_file_text_write_string, file, text);
    Call(self, other, f_file_text_writeln, file);
}

// This run's file name: the date and time of its first line, made unique.
QFRValue NewLogName(CInstance* self, CInstance* other)
{
    const QFRValue year = BuiltinValue(self, b_current_year), month = BuiltinValue(self, b_current_month),
                   day = BuiltinValue(self, b_current_day), hour = BuiltinValue(self, b_current_hour),
                   minute = BuiltinValue(self, b_current_minute), second = BuiltinValue(self, b_current_second);
    const QFRValue stem = Str("vexra_developer_") + Call(self, other, f_string, year) +
                          Run(self, other, tws_Script_dev_pad2, month) + Run(self, other, tws_Script_dev_pad2, day) +
                          Str("-") + Run(self, other, tws_Script_dev_pad2, hour) +
                          Run(self, other, tws_Script_dev_pad2, minute) + Run(self, other, tws_Script_dev_pad2, second);
    QFRValue name = stem + Str(".log");
    for (QFRValue n = 2; Call(self, other, f_file_exists, name); ++n)
        name = stem + Str("-") + Call(self, other, f_string, n) + Str(".log");
    return name;
}

}  // namespace

// n as at least two digits with a leading zero.
QFRValue& tws_Script_dev_pad2(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_dev_pad2", 1);
    const QFRValue text = Call(self, other, f_string_format, Arg(argc, args, 0), 2, 0);
    frame.line = 2;
    return result = Call(self, other, f_string_replace, text, " ", "0");
}

// The local date and time as 2025-03-07 09:05:03.
QFRValue& tws_Script_dev_stamp(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_dev_stamp", 1);
    const QFRValue year = BuiltinValue(self, b_current_year), month = BuiltinValue(self, b_current_month),
                   day = BuiltinValue(self, b_current_day), hour = BuiltinValue(self, b_current_hour),
                   minute = BuiltinValue(self, b_current_minute), second = BuiltinValue(self, b_current_second);
    frame.line = 2;
    return result = Call(self, other, f_string, year) + Str("-") + Run(self, other, tws_Script_dev_pad2, month) +
                    Str("-") + Run(self, other, tws_Script_dev_pad2, day) + Str(" ") +
                    Run(self, other, tws_Script_dev_pad2, hour) + Str(":") +
                    Run(self, other, tws_Script_dev_pad2, minute) + Str(":") +
                    Run(self, other, tws_Script_dev_pad2, second);
}

QFRValue& tws_Script_dev_log(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_dev_log", 1);
    result = Undefined();
    if (!bool(Global(v_dev_mode))) return result;
    frame.line = 2;
    if (Global(v_dev_file) == Str("")) {
        const QFRValue name = NewLogName(self, other);
        const QFRValue file = Call(self, other, f_file_text_open_write, name);
        if (file < QFRValue(0)) return result;
        SetGlobal(v_dev_file, name);
        WriteLine(self, other, file, Str(kTitleLine));
        WriteLine(self, other, file, Str("Verzeichnis: ") + BuiltinValue(self, b_working_directory));
        Call(self, other, f_file_text_close, file);
    }
    frame.line = 3;
    const QFRValue file = Call(self, other, f_file_text_open_append, Global(v_dev_file));
    if (file < QFRValue(0)) return result;
    frame.line = 4;
    WriteLine(self, other, file, Run(self, other, tws_Script_dev_stamp) + Str("  ") + Arg(argc, args, 0));
    Call(self, other, f_file_text_close, file);
    return result;
}

QFRValue& tws_Script_dev_toggle(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_dev_toggle", 1);
    SetGlobal(v_dev_mode, !bool(Global(v_dev_mode)));
    frame.line = 2;
    if (bool(Global(v_dev_mode))) Run(self, other, tws_Script_dev_log, "Developer-Modus AN");
    frame.line = 3;
    Run(self, other, tws_Script_save_store);
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_devlog(SCRIPT_PARAMS)
{
    BindGlobal(v_dev_pad2, tws_Script_dev_pad2);
    BindGlobal(v_dev_stamp, tws_Script_dev_stamp);
    BindGlobal(v_dev_log, tws_Script_dev_log);
    BindGlobal(v_dev_toggle, tws_Script_dev_toggle);
    return result;
}
