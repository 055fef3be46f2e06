// Script-built debug panels: debug references (paths to a game value re-read and
// re-written every frame), views (GUI windows), sections (collapsible groups with
// Copy and Paste of their values as JSON) and the base of the controls in them
// (debug_controls.h). The overlay window "DebugView" draws every view.
//
// Relies on the collector's weak references, direct variable access and the JSON
// encoder; the handles scripts get are pointers checked against the tree before use.
#pragma once

#include <cstdint>

#include "debug/debug_overlay.h"

struct RValue;
struct json_object;
class QFObjectBase;
class CWeakRef;

constexpr int32_t kDbgNoIndex = INT32_MIN;        // 0x80000000: the whole variable
constexpr uint32_t kDbgRefType = 0x04000002;      // the reference type of a dbgref value

// A path to one game value.
struct DBGRef {
    DBGRef* m_pBase = nullptr;                    // the value this one is reached through
    DBGRef* m_pIndex = nullptr;                   // its value is the array index
    CWeakRef* m_pTarget = nullptr;                // root references: the struct or instance
    int32_t m_slot = -1;                          // variable slot; -1 none
    int32_t m_index = kDbgNoIndex;
    char* m_pName = nullptr;                      // owned

    bool Get(RValue* out) const;                  // false when the value cannot be read
    bool Set(const RValue& value) const;          // false also when the write raised a script error

private:
    bool Read(RValue* out) const;
    bool Write(const RValue& value) const;
};

extern DBGRef** g_ppDbgRefs;
extern int32_t g_numDbgRefs;
extern int32_t g_capacityDbgRefs;
DBGRef* Debug_GetRef(int32_t index);              // null outside the table

int32_t Debug_CreateRef(const char* name, QFObjectBase* object, int32_t slot, int32_t index);
int32_t Debug_CreateRefDBIndex(const char* name, QFObjectBase* object, int32_t slot, int32_t indexRef);
int32_t Debug_CreateRef(int32_t base, int32_t n);
int32_t Debug_CreateRef(int32_t base, int32_t slot, int32_t n);
int32_t Debug_CreateRef2(int32_t base, int32_t indexRef);

// ---------------------------------------------------------------- the tree

class DBGControl {
public:
    DBGControl();
    virtual ~DBGControl() = default;
    DBGControl(const DBGControl&) = delete;
    DBGControl& operator=(const DBGControl&) = delete;
    virtual void Render() {}
    virtual void CopyToClipboard(json_object*) {}
    virtual void CopyFromClipboard(const char*, json_object*) {}

    DBGControl* m_pNext = nullptr;
    DBGControl* m_pPrev = nullptr;
    uint32_t m_layoutFlags = 0;                   // bit 0: takes the whole row
    uint32_t m_id;
    uint32_t m_layoutMask = 1;
    static uint32_t ms_globalID;                  // ids given so far, of every class
};

class DBGView;

class DBGSection : public DBGControl {
public:
    DBGSection(const char* name, bool open);
    ~DBGSection() override;
    void Render() override;
    void Append(DBGControl* control);
    bool Remove(DBGControl* control);             // unlinks and destroys it when it is here

    char* m_pName;
    DBGControl* m_pFirst = nullptr;
    DBGControl* m_pLast = nullptr;
    DBGView* m_pView = nullptr;
    bool m_open;

    // Copy and Paste of the section (the buttons' work, callable by tests).
    char* CopyText();                             // QFStrDup block, pretty-printed JSON
    void PasteText(const char* text);
};

class DBGView : public DBGControl {
public:
    DBGView(const char* name, bool visible, int32_t x, int32_t y, int32_t w, int32_t h);
    ~DBGView() override;
    void Render() override;

    char* m_pName;
    bool m_visible;
    bool m_collapsed = false;
    int32_t m_x, m_y, m_width, m_height;
    DBGSection* m_pFirst = nullptr;
    DBGSection* m_pLast = nullptr;
    DBGSection* m_pCurrent = nullptr;
};

class TWDebugViewControl : public TWDebugWindowBase {
public:
    TWDebugViewControl() : TWDebugWindowBase("DebugView", 0x100) {}
    void Render() override;

    DBGView* m_pFirst = nullptr;
    DBGView* m_pLast = nullptr;
    DBGView* m_pCurrent = nullptr;
};
extern TWDebugViewControl* g_pDebugView;

DBGView* Debug_AddView(const char* name, bool visible, int32_t x, int32_t y, int32_t w, int32_t h);
DBGSection* Debug_AddSection(const char* name, bool open);
// Appends a new control to the current section, making a "Default" view and section
// where none is current.
void Debug_AddControl(DBGControl* control);
bool Debug_ViewExists(const void* view);
bool Debug_SectionExists(const void* section);
bool Debug_ControlExists(const void* control);
bool Debug_SetView(void* view);
bool Debug_SetSection(void* section);
bool Debug_DeleteView(void* view);
bool Debug_DeleteSection(void* section);
bool Debug_DeleteControl(void* control);
