// The rows of a debug section: controls that show or edit a game value through a debug
// reference (debug_view.h), re-read every frame and written back when the user changes
// the widget. Each add operation takes reference indexes and returns the new control,
// or null when a reference it needs is outside the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "debug/debug_view.h"

// A control bound to one reference, with its label.
class DBGLabelled : public DBGControl {
public:
    DBGLabelled(const char* label, DBGRef* ref);
    ~DBGLabelled() override;
    void CopyToClipboard(json_object* object) override;
    void CopyFromClipboard(const char* key, json_object* value) override;

    char* m_pLabel;                               // owned
    DBGRef* m_pRef;                               // null for texts without one
    bool m_clipboard = true;                      // takes part in Copy and Paste
    float m_widgetRect[4] = {};                   // where the widget was last drawn, GUI pixels
};

class DBGSlider : public DBGLabelled {
public:
    DBGSlider(const char* label, DBGRef* ref, double lo, double hi, double step)
        : DBGLabelled(label, ref), m_min(lo), m_max(hi), m_step(step) {}
    void Render() override;
    // The step slider's arithmetic: the position for a value and the value for a position.
    static bool SliderFloat(const char* id, float* value, double lo, double hi, double step);
    double m_min, m_max, m_step;
};

class DBGSliderInt : public DBGSlider {
public:
    using DBGSlider::DBGSlider;
    void Render() override;
    static bool SliderInt(const char* id, int* value, double lo, double hi, double step);
};

class DBGDropDown : public DBGLabelled {
public:
    DBGDropDown(const char* label, DBGRef* ref, const char* choices);
    DBGDropDown(const char* label, DBGRef* ref, int count, const char* const* labels, const RValue* values);
    ~DBGDropDown() override;
    void Render() override;
    // The text form's pieces: "Off,Low:5,High" gives Off 0, Low 5, High 6.
    static void ParseElements(const char* text, std::vector<std::string>* labels, std::vector<int64_t>* values);
    int Selected() const;                         // the entry matching the value; 0 when none

    std::vector<std::string> m_labels;
    std::vector<int64_t> m_numbers;               // text form
    std::vector<RValue> m_values;                 // array form (owned copies)
    bool m_arrayForm = false;
};

class DBGWatch : public DBGLabelled {
public:
    DBGWatch(const char* label, DBGRef* ref) : DBGLabelled(label, ref) { m_clipboard = false; }
    void Render() override;
};

class DBGSameLine : public DBGControl {
public:
    DBGSameLine() { m_layoutFlags = 1; }
    void Render() override;
};

class DBGButton : public DBGLabelled {
public:
    DBGButton(const char* label, DBGRef* ref, int32_t w, int32_t h) : DBGLabelled(label, ref), m_w(w), m_h(h)
    {
        m_layoutFlags = 1;
        m_clipboard = false;
    }
    void Render() override;
    int32_t m_w, m_h;
};

class DBGSprite : public DBGLabelled {
public:
    DBGSprite(const char* label, DBGRef* sprite, DBGRef* frame, int32_t w, int32_t h)
        : DBGLabelled(label, sprite), m_pFrameRef(frame), m_w(w), m_h(h) {}
    void Render() override;
    void CopyToClipboard(json_object* object) override;
    void CopyFromClipboard(const char* key, json_object* value) override;
    DBGRef* m_pFrameRef;
    int32_t m_w, m_h;
};

class DBGSpriteButton : public DBGSprite {
public:
    DBGSpriteButton(DBGRef* method, DBGRef* sprite, DBGRef* frame, int32_t w, int32_t h, int32_t rx, int32_t ry,
                    int32_t rw, int32_t rh, uint32_t background, uint32_t tint);
    void Render() override;
    DBGRef* m_pMethodRef;
    int32_t m_rx, m_ry, m_rw, m_rh;
    uint32_t m_background, m_tint;
};

class DBGTextInput : public DBGLabelled {
public:
    DBGTextInput(const char* label, DBGRef* ref, const char* type);
    ~DBGTextInput() override;
    void Render() override;
    // The value the text stands for in this input's type.
    void ValueOfText(const char* text, RValue* out) const;
    char* m_pBuffer;                              // 1,024 bytes, memory manager
    int32_t m_bufferSize = 1024;
    int32_t m_type;                               // 1 text, 2 integer, 3 real
};

class DBGCheckBox : public DBGLabelled {
public:
    using DBGLabelled::DBGLabelled;
    void Render() override;
    bool m_value = false;
};

class DBGColour : public DBGLabelled {
public:
    using DBGLabelled::DBGLabelled;
    void Render() override;
    // The 64-bit value written after an edit of red, green and blue (0..1) keeping alpha.
    static int64_t Packed(const float rgb[3], uint32_t old);
};

class DBGText : public DBGLabelled {
public:
    DBGText(const char* label, DBGRef* ref) : DBGLabelled(label, ref)
    {
        m_layoutFlags = 1;
        m_clipboard = false;
    }
    void Render() override;
};

class DBGTextSeparator : public DBGText {
public:
    DBGTextSeparator(const char* title, DBGRef* ref, float align) : DBGText(title, ref), m_align(align) {}
    void Render() override;
    float m_align;
};

// The value of a reference as the string builder writes it, or "Unable to evaluate".
std::string Debug_RefText(const DBGRef* ref);

DBGControl* Debug_AddSlider(const char* label, int32_t ref, double lo, double hi, double step);
DBGControl* Debug_AddSliderInt(const char* label, int32_t ref, int32_t lo, int32_t hi, int32_t step);
DBGControl* Debug_AddDropDown(const char* label, int32_t ref, const char* choices);
DBGControl* Debug_AddDropDown(const char* label, int32_t ref, int count, const char* const* labels, const RValue* values);
DBGControl* Debug_AddWatch(const char* label, int32_t ref);
DBGControl* Debug_AddSameLine();
DBGControl* Debug_AddButton(const char* label, int32_t ref, int32_t w, int32_t h);
DBGControl* Debug_AddSprite(const char* label, int32_t sprite, int32_t frame, int32_t w, int32_t h);
DBGControl* Debug_AddSpriteButton(const char* label, int32_t method, int32_t sprite, int32_t frame, int32_t w, int32_t h,
                                  int32_t rx, int32_t ry, int32_t rw, int32_t rh, uint32_t background, uint32_t tint);
DBGControl* Debug_AddTextInput(const char* label, int32_t ref, const char* type);
DBGControl* Debug_AddCheckBox(const char* label, int32_t ref);
DBGControl* Debug_AddColour(const char* label, int32_t ref);
DBGControl* Debug_AddText(const char* label, int32_t ref);
DBGControl* Debug_AddTextSeparator(const char* title, int32_t ref, int32_t alignment);
