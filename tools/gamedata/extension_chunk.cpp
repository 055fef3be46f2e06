// EXTN: the extension packages. The chunk body is the package count and an offset per
// package; each record points at its texts, its include list and its option list, and
// each include record at its function records. Empty texts are written as 0 (none).
#include <string>

#include "gamedata/write_context.h"

namespace gamedata {

namespace {

// RFC 4648 base64 with "=" padding: option values are stored encoded.
std::string Base64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k)
            text += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

void Text(BinaryBuilder& out, const std::string& text) { out.Ref(text.empty() ? kNone : out.String(text)); }

// A count and one label per record; the records are placed after the list.
std::vector<Label> CountedList(BinaryBuilder& out, size_t count)
{
    std::vector<Label> labels;
    out.U32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        labels.push_back(out.NewLabel());
        out.Ref(labels.back());
    }
    return labels;
}

void WriteFunction(BinaryBuilder& out, const ExtensionFunction& f)
{
    Text(out, f.name);
    out.S32(f.id);
    out.S32(f.kind);
    out.S32(f.returnType);
    Text(out, f.externalName);
    out.U32(static_cast<uint32_t>(f.argTypes.size()));
    for (int type : f.argTypes) out.S32(type);
}

void WriteFile(BinaryBuilder& out, const ExtensionFile& file)
{
    Text(out, file.fileName);
    Text(out, file.finalFunction);                // the final function comes before the init one
    Text(out, file.initFunction);
    out.S32(file.kind);
    const std::vector<Label> functions = CountedList(out, file.functions.size());
    for (size_t k = 0; k < file.functions.size(); ++k) {
        out.Place(functions[k]);
        WriteFunction(out, file.functions[k]);
    }
}

void WritePackage(BinaryBuilder& out, const Extension& e)
{
    Text(out, e.folder);
    Text(out, e.name);
    Text(out, e.version);
    Text(out, e.className);
    const Label includes = out.NewLabel(), options = out.NewLabel();
    out.Ref(includes);
    out.Ref(options);
    out.Place(includes);
    const std::vector<Label> files = CountedList(out, e.files.size());
    for (size_t j = 0; j < e.files.size(); ++j) {
        out.Place(files[j]);
        WriteFile(out, e.files[j]);
    }
    out.Place(options);
    const std::vector<Label> records = CountedList(out, e.options.size());
    for (size_t j = 0; j < e.options.size(); ++j) {
        out.Place(records[j]);
        Text(out, e.options[j].name);
        Text(out, Base64(e.options[j].value));
        out.S32(e.options[j].kind);
    }
}

}  // namespace

void WriteExtensionChunk(WriteContext& context)
{
    BinaryBuilder& out = context.out;
    const std::vector<Extension>& extensions = context.game.extensions;
    WriteChunk(out, "EXTN", [&] {
        const std::vector<Label> packages = CountedList(out, extensions.size());
        for (size_t i = 0; i < extensions.size(); ++i) {
            out.Place(packages[i]);
            WritePackage(out, extensions[i]);
        }
    });
}

}  // namespace gamedata
