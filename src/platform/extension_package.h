// The extension packages a game file describes: each package names include files
// (native modules or script files) with the functions scripts call in them, and
// named options with values in base64. Every text is the object's own copy; a
// parent owns its children and destroys them with itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

constexpr int EXTENSION_ARG_TYPES = 16;           // argument types a function keeps
enum : int32_t { EXTENSION_TYPE_STRING = 1, EXTENSION_TYPE_REAL = 2 };
constexpr int32_t EXTENSION_FILE_UNCALLED = 5;    // an include file whose functions are never called
constexpr int32_t EXTENSION_FUNCTION_PLAIN = 12;  // function kind of the plain call type

// Stores an own copy of text (none for null) in slot, releasing what it held.
void ExtensionSetText(char*& slot, const char* text);

class CExtensionPackage;

class CExtensionFunction {
public:
    CExtensionFunction() = default;
    ~CExtensionFunction() { Clear(); }
    CExtensionFunction(const CExtensionFunction&) = delete;
    CExtensionFunction& operator=(const CExtensionFunction&) = delete;

    const char* GetName() const { return m_name; }
    void SetName(const char* text) { ExtensionSetText(m_name, text); }
    const char* GetExternalName() const { return m_externalName; }
    void SetExternalName(const char* text) { ExtensionSetText(m_externalName, text); }
    const char* GetScript() const { return m_script; }
    void SetScript(const char* text) { ExtensionSetText(m_script, text); }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    int32_t GetArgCount() const { return m_argCount; }
    void SetArgCount(int32_t count) { m_argCount = count; }
    int32_t GetArgType(int i) const { return i >= 0 && i < EXTENSION_ARG_TYPES ? m_argTypes[i] : EXTENSION_TYPE_REAL; }
    void SetArgType(int i, int32_t type)
    {
        if (i >= 0 && i < EXTENSION_ARG_TYPES) m_argTypes[i] = type;
    }
    int32_t GetReturnType() const { return m_returnType; }
    void SetReturnType(int32_t type) { m_returnType = type; }
    CExtensionPackage* GetPackage() const { return m_package; }
    void SetPackage(CExtensionPackage* package) { m_package = package; }

    void Assign(const CExtensionFunction& other);
    void Clear();
    static void Free(CExtensionFunction* item) { delete item; }   // null is ignored

private:
    char* m_name = nullptr;                       // as scripts call it
    char* m_externalName = nullptr;               // the symbol in the native module
    char* m_script = nullptr;                     // carried, not read
    int32_t m_kind = 0;                           // EXTENSION_FUNCTION_PLAIN or another call type
    int32_t m_id = 0;                             // index in the extension call tables
    int32_t m_argCount = -1;
    int32_t m_argTypes[EXTENSION_ARG_TYPES] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t m_returnType = EXTENSION_TYPE_REAL;
    CExtensionPackage* m_package = nullptr;       // set for native files' functions at preparation
};

class CExtensionFile {
public:
    CExtensionFile() = default;
    ~CExtensionFile() { Clear(); }
    CExtensionFile(const CExtensionFile&) = delete;
    CExtensionFile& operator=(const CExtensionFile&) = delete;

    const char* GetFileName() const { return m_fileName; }
    void SetFileName(const char* text) { ExtensionSetText(m_fileName, text); }
    const char* GetFunction_Init() const { return m_init; }
    void SetFunction_Init(const char* text) { ExtensionSetText(m_init, text); }
    const char* GetFunction_Final() const { return m_final; }
    void SetFunction_Final(const char* text) { ExtensionSetText(m_final, text); }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }

    int GetFunctionsCount() const { return int(m_functions.size()); }
    void SetFunctionsCount(int n);
    CExtensionFunction* GetFunctionsData(int i) const;
    CExtensionFunction* GetFunction(int i) const { return GetFunctionsData(i); }
    void SetFunctionsData(int i, const CExtensionFunction& f);
    void SetFunction(int i, const CExtensionFunction& f) { SetFunctionsData(i, f); }
    CExtensionFunction* FunctionFindName(const char* name) const;
    CExtensionFunction* FunctionFindId(int32_t id) const;

    void Clear();
    static void Free(CExtensionFile* item) { delete item; }   // null is ignored

private:
    char* m_fileName = nullptr;
    char* m_init = nullptr;
    char* m_final = nullptr;
    int32_t m_kind = 0;                           // EXTENSION_FILE_UNCALLED marks a file never called
    std::vector<std::unique_ptr<CExtensionFunction>> m_functions;
};

class CExtensionOption {
public:
    CExtensionOption() = default;
    ~CExtensionOption() { Clear(); }
    CExtensionOption(const CExtensionOption&) = delete;
    CExtensionOption& operator=(const CExtensionOption&) = delete;

    const char* GetName() const { return m_name; }
    void SetName(const char* text) { ExtensionSetText(m_name, text); }
    const char* GetValue() const { return m_value; }
    void SetValue(const char* text) { ExtensionSetText(m_value, text); }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    void Clear();
    static void Free(CExtensionOption* item) { delete item; }   // null is ignored

private:
    char* m_name = nullptr;
    char* m_value = nullptr;                      // base64
    int32_t m_kind = 0;                           // 0 bool, 1 real, 2 string
};

class CExtensionPackage {
public:
    CExtensionPackage();
    ~CExtensionPackage();
    CExtensionPackage(const CExtensionPackage&) = delete;
    CExtensionPackage& operator=(const CExtensionPackage&) = delete;

    const char* GetFolder() const { return m_folder; }
    void SetFolder(const char* text) { ExtensionSetText(m_folder, text); }
    const char* GetName() const { return m_name; }
    void SetName(const char* text) { ExtensionSetText(m_name, text); }
    const char* GetVersion() const { return m_version; }
    void SetVersion(const char* text) { ExtensionSetText(m_version, text); }
    const char* GetClassName() const { return m_className; }
    void SetClassName(const char* text) { ExtensionSetText(m_className, text); }

    int GetIncludesCount() const { return int(m_includes.size()); }
    void SetIncludesCount(int n);
    CExtensionFile* GetIncludesFile(int i) const;
    CExtensionFile* GetIncludes(int i) const { return GetIncludesFile(i); }
    int GetOptionsCount() const { return int(m_options.size()); }
    void SetOptionsCount(int n);
    CExtensionOption* GetOption(int i) const;
    CExtensionOption* GetOptions(int i) const { return GetOption(i); }

    CExtensionFunction* FunctionFindName(const char* name) const;
    CExtensionFunction* FunctionFindId(int32_t id) const;
    CExtensionOption* OptionFindName(const char* name) const;

    void Clear();
    static void Free(CExtensionPackage* item) { delete item; }   // null is ignored

private:
    void NameTempFolder();

    char* m_folder = nullptr;                     // "temp%d" until set
    char* m_name = nullptr;
    char* m_version = nullptr;
    char* m_className = nullptr;
    std::vector<std::unique_ptr<CExtensionFile>> m_includes;
    std::vector<std::unique_ptr<CExtensionOption>> m_options;
};

