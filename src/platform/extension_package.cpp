// The extension package classes: texts, counts, look-ups.
#include "platform/extension_package.h"

#include <cstdio>
#include <cstring>

#include "core/random.h"
#include "core/rvalue.h"

namespace {

// Holds a description of extension packages as a tree: a package owns files and options, and a
// file owns functions. A caller sets a count first, which creates blank elements, then fills each
// one through the pointer its index gives. Texts go through one setter that keeps a private copy.
// Look-ups walk the tree in stored order and lend a pointer to the first match, or null; it stays
// good until a shrink or a clear destroys the element.
bool SameText(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

template <class T>
void Resize(std::vector<std::unique_ptr<T>>& items, int n)
{
    // A negative count would turn into a huge size_t, so it is taken as 0.
    if (n < 0) n = 0;
    items.resize(size_t(n));
    // Growing leaves null slots, which must be filled because the look-ups below dereference
    // elements untested. Going from 2 to 5 keeps the first two and makes three.
    for (auto& item : items)
        if (item == nullptr) item = std::make_unique<T>();
}

template <class T>
T* At(const std::vector<std::unique_ptr<T>>& items, int i)
{
    return i >= 0 && size_t(i) < items.size() ? items[size_t(i)].get() : nullptr;
}

}  // namespace

void ExtensionSetText(char*& slot, const char* text)
{
    // The copy is made before the old text is freed, so text may be the slot's own string, as in
    // SetName(GetName()).
    char* copy = text != nullptr ? QFStrDup(text) : nullptr;
    QFStrFree(slot);
    slot = copy;
}

// ---------------------------------------------------------------- functions

void CExtensionFunction::Assign(const CExtensionFunction& other)
{
    if (&other == this) return;
    SetName(other.m_name);
    SetExternalName(other.m_externalName);
    SetScript(other.m_script);
    m_kind = other.m_kind;
    m_id = other.m_id;
    m_argCount = other.m_argCount;
    std::memcpy(m_argTypes, other.m_argTypes, sizeof m_argTypes);
    // m_package is not copied; the target keeps the package it had.
    m_returnType = other.m_returnType;
}

void CExtensionFunction::Clear()
{
    SetName(nullptr);
    SetExternalName(nullptr);
    SetScript(nullptr);
    m_kind = 0;
    m_id = 0;
    m_argCount = -1;
    for (int32_t& type : m_argTypes) type = EXTENSION_TYPE_REAL;
    m_returnType = EXTENSION_TYPE_REAL;
    m_package = nullptr;
}

// ---------------------------------------------------------------- files

void CExtensionFile::SetFunctionsCount(int n) { Resize(m_functions, n); }

CExtensionFunction* CExtensionFile::GetFunctionsData(int i) const { return At(m_functions, i); }

void CExtensionFile::SetFunctionsData(int i, const CExtensionFunction& f)
{
    if (CExtensionFunction* target = GetFunctionsData(i)) target->Assign(f);
}

CExtensionFunction* CExtensionFile::FunctionFindName(const char* name) const
{
    // Either name can match, and a null name matches nothing.
    for (const auto& f : m_functions)
        if (SameText(f->GetExternalName(), name) || SameText(f->GetName(), name)) return f.get();
    return nullptr;
}

CExtensionFunction* CExtensionFile::FunctionFindId(int32_t id) const
{
    // A blank element has id 0, so a search for 0 may meet one before a function that was given
    // that id.
    for (const auto& f : m_functions)
        if (f->GetId() == id) return f.get();
    return nullptr;
}

void CExtensionFile::Clear()
{
    SetFileName(nullptr);
    SetFunction_Init(nullptr);
    SetFunction_Final(nullptr);
    m_kind = 0;
    m_functions.clear();
}

// ---------------------------------------------------------------- options

void CExtensionOption::Clear()
{
    SetName(nullptr);
    SetValue(nullptr);
    m_kind = 0;
}

// ---------------------------------------------------------------- packages

CExtensionPackage::CExtensionPackage() { NameTempFolder(); }

CExtensionPackage::~CExtensionPackage()
{
    // Not Clear: naming a new folder would draw from the game's random generator.
    SetFolder(nullptr);
    SetName(nullptr);
    SetVersion(nullptr);
    SetClassName(nullptr);
}

void CExtensionPackage::NameTempFolder()
{
    char folder[32];
    // Two packages can draw the same number and so share a folder name.
    std::snprintf(folder, sizeof folder, "temp%d", int(QFRandom(999)));
    SetFolder(folder);
}

void CExtensionPackage::SetIncludesCount(int n) { Resize(m_includes, n); }
CExtensionFile* CExtensionPackage::GetIncludesFile(int i) const { return At(m_includes, i); }
void CExtensionPackage::SetOptionsCount(int n) { Resize(m_options, n); }
CExtensionOption* CExtensionPackage::GetOption(int i) const { return At(m_options, i); }

CExtensionFunction* CExtensionPackage::FunctionFindName(const char* name) const
{
    for (const auto& file : m_includes)
        if (CExtensionFunction* f = file->FunctionFindName(name)) return f;
    return nullptr;
}

CExtensionFunction* CExtensionPackage::FunctionFindId(int32_t id) const
{
    for (const auto& file : m_includes)
        if (CExtensionFunction* f = file->FunctionFindId(id)) return f;
    return nullptr;
}

CExtensionOption* CExtensionPackage::OptionFindName(const char* name) const
{
    for (const auto& option : m_options)
        if (SameText(option->GetName(), name)) return option.get();
    return nullptr;
}

void CExtensionPackage::Clear()
{
    SetName(nullptr);
    SetVersion(nullptr);
    SetClassName(nullptr);
    // Draws a new random number, so a cleared package again has a folder name.
    NameTempFolder();
    m_includes.clear();
    m_options.clear();
}
