// Extension packages from the EXTN chunk the game-data writer makes: the records read
// back, damaged chunks refused, native modules prepared and called by id, the init and
// final functions, and the version and option queries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/game_chunk.h"
#include "extensions/extension_support.h"
#include "data/buffer_manager.h"
#include "platform/dynamic_libraries.h"
#include "platform/extension_package.h"
#include "platform/extensions.h"
#include "runner/game_load.h"
#include "script/call_entry_points.h"
#include "script/script_main.h"
#include "script/variable_main.h"
#include "support/game_image.h"
#include "support/suite_paths.h"

namespace {

// Counts the runs of the script below. It is never set back to zero, so a test notes the value
// first and checks the difference.
int g_scriptInits = 0;

// A compiled script named like the sample's native init function.
QFRValue& tws_Script_ext_init(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    ++g_scriptInits;
    // Hands back the caller's result slot untouched; a run shows only in the counter.
    return result;
}

using gamedata::Extension;
using gamedata::ExtensionFile;
using gamedata::ExtensionOption;

// Builds the package most tests share, returned by value so that a test can change its own copy.
// The function ids are 1 to 10 and 12; 11 is left free, and RecordsReadBackAsWritten takes it for
// an extra function.
Extension Sample()
{
    Extension e;
    e.folder = "sample";
    e.name = "Sample";
    e.version = "1.2.3";
    e.className = "SampleClass";
    ExtensionFile file;
    file.fileName = "twsample.dylib";             // found as libtwsample.so
    file.initFunction = "ext_init";
    file.finalFunction = "ext_final";
    // A row gives the id, the name scripts use, the native symbol and the argument types, with an
    // optional return type last. Type 1 is used for text and 2 for reals: sample_concat has {1, 2,
    // 1} and is called with "a", 3 and "b".
    file.functions = {
        SampleFunction(1, "sample_add", "ext_add2", {2, 2}),
        SampleFunction(2, "sample_concat", "ext_concat", {1, 2, 1}, 1),
        SampleFunction(3, "sample_counts", "ext_counts", {}),
        SampleFunction(4, "sample_size", "ext_interface_size", {}),
        SampleFunction(5, "sample_version", "ext_version_of", {1}, 1),
        SampleFunction(6, "sample_option", "ext_option_real", {1, 1}),
        SampleFunction(7, "ext_init", "ext_init", {}),
        SampleFunction(8, "ext_final", "ext_final", {}),
        SampleFunction(9, "sample_print", "ext_print", {1}),
        SampleFunction(10, "sample_base64", "ext_base64_fits", {2, 2}),
        SampleFunction(12, "sample_buffers", "ext_buffer_probe", {}),
    };
    e.files = {file};
    // An option is a name, its text and a kind: 0 for a bool, 1 for a real, 2 for text. Kind 7 is
    // none of these, and "lower" differs from "flag" only in its capital, so both odd cases are
    // there for the query tests.
    e.options = {{"flag", "True", 0}, {"lower", "true", 0}, {"ratio", "0.1", 1}, {"title", "Hello", 2}, {"odd", "x", 7}};
    return e;
}

// A package whose include file is of the given name and kind, with one function.
Extension Other(const char* name, const char* folder, const char* file, int kind, gamedata::ExtensionFunction f)
{
    Extension e;
    e.name = name;
    e.folder = folder;
    ExtensionFile include;
    include.fileName = file;
    include.kind = kind;
    include.functions = {std::move(f)};
    e.files = {include};
    return e;
}

// Fixture for tests that load extension images. Those that only read records load a local image;
// those that call native functions go through Prepare first and then CallById.
class ExtensionPackages : public ExtensionTest {
protected:
    // Calls a prepared function through the entry point for extension calls. The id is the one in
    // the record, and the offset is added here: the test passes 1 where the function table knows
    // 500001. The arguments are taken by value, so they live until the call returns.
    QFRValue CallById(int id, std::vector<QFRValue> args)
    {
        std::vector<QFRValue*> pointers;
        // The loop variable must be a reference, since the call needs the addresses of the
        // elements of args and not of a loop copy. Nothing may be added to args after this, or the
        // pointers would dangle.
        for (QFRValue& a : args) pointers.push_back(&a);
        QFRValue result;
        QFTWS_CallExtensionFunction(nullptr, nullptr, result, int(args.size()), id + EXTENSION_ID_OFFSET, pointers.data());
        return result;
    }
    // Loads an image of the packages and then prepares their modules. A failed assertion here
    // leaves only this helper, so the preparation is skipped but the calling test runs on. A
    // second call in one test replaces the first image.
    void Prepare(const std::vector<Extension>& extensions)
    {
        image_ = std::make_unique<ExtensionImage>(extensions);
        ASSERT_TRUE(image_->Load());
        Extension_PrePrepare();
    }
    // Owned by the fixture so that the image outlives Prepare and is still there while the test
    // makes its calls.
    std::unique_ptr<ExtensionImage> image_;
};

TEST_F(ExtensionPackages, RecordsReadBackAsWritten)
{
    Extension many = Sample();
    // Seventeen types, one more than are kept, each written as 1. Index 15 therefore reads back as
    // 1, while index 16 reads as 2, the type for reals, although 1 was written.
    many.files[0].functions.push_back(SampleFunction(11, "wide", "wide", std::vector<int>(17, 1)));
    many.files[0].functions.back().argTypes[16] = 1;
    ExtensionImage image({many});
    ASSERT_TRUE(image.Load());
    ASSERT_EQ(Extension_Main_number, 1);
    const CExtensionPackage* p = Extension_Package(0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetFolder(), "sample");
    EXPECT_STREQ(p->GetName(), "Sample");
    EXPECT_STREQ(p->GetVersion(), "1.2.3");
    EXPECT_STREQ(p->GetClassName(), "SampleClass");
    ASSERT_EQ(p->GetIncludesCount(), 1);
    const CExtensionFile* file = p->GetIncludesFile(0);
    EXPECT_STREQ(file->GetFileName(), "twsample.dylib");
    EXPECT_STREQ(file->GetFunction_Init(), "ext_init");
    EXPECT_STREQ(file->GetFunction_Final(), "ext_final");
    // The eleven functions of Sample and the one added above.
    ASSERT_EQ(file->GetFunctionsCount(), 12);
    // Both the native symbol and the script name lead to the same record, which the next line
    // checks by comparing the pointers.
    const CExtensionFunction* concat = p->FunctionFindName("ext_concat");   // by its symbol
    ASSERT_EQ(concat, p->FunctionFindName("sample_concat"));                 // and by its name
    EXPECT_EQ(concat->GetId(), 2);
    EXPECT_EQ(concat->GetKind(), 12);
    EXPECT_EQ(concat->GetReturnType(), 1);
    EXPECT_EQ(concat->GetArgCount(), 3);
    EXPECT_EQ((std::vector<int>{concat->GetArgType(0), concat->GetArgType(1), concat->GetArgType(2)}),
              (std::vector<int>{1, 2, 1}));
    // Past the 16th type only the count is kept; later types read as reals.
    const CExtensionFunction* wide = p->FunctionFindId(11);
    EXPECT_EQ(wide->GetArgCount(), 17);
    EXPECT_EQ(wide->GetArgType(15), 1);
    EXPECT_EQ(wide->GetArgType(16), 2);
    ASSERT_EQ(p->GetOptionsCount(), 5);
    EXPECT_STREQ(p->OptionFindName("ratio")->GetValue(), "MC4x");   // base64 of "0.1"
    EXPECT_EQ(p->OptionFindName("odd")->GetKind(), 7);
    EXPECT_EQ(p->OptionFindName("none"), nullptr);
}

// The fuzz seed laid out by hand from the record tables (make_extension_seeds.py),
// apart from the game-data writer: the reader agrees with both.
TEST_F(ExtensionPackages, IndependentlyWrittenChunkReads)
{
    std::ifstream in(std::string(TW_EXTENSION_SEEDS) + "/slots.bin", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A seed file that cannot be opened yields an empty vector, and this stops the test before
    // WordAt reads from it.
    ASSERT_GT(bytes.size(), 8u);
    // The first word of the seed is the offset of the chunk within it; the chunk runs from there
    // to the end of the file.
    const uint32_t at = WordAt(bytes, 0);
    uint8_t* base = g_pWADBaseAddress;
    const uint32_t size = g_nWADSize;
    // The globals describe the seed while it is being read, as they would a real game file. They
    // are put back before the assertion on the result, because a failed ASSERT returns at once and
    // would leave them pointing into a local vector.
    g_pWADBaseAddress = bytes.data();
    g_nWADSize = uint32_t(bytes.size());
    const bool loaded = Extension_Load(bytes.data() + at, uint32_t(bytes.size() - at), bytes.data());
    g_pWADBaseAddress = base;
    g_nWADSize = size;
    ASSERT_TRUE(loaded);
    // The number counts slots and not live packages: slot 0 is empty here and still counted.
    ASSERT_EQ(Extension_Main_number, 3);
    EXPECT_EQ(Extension_Package(0), nullptr);
    const CExtensionPackage* p = Extension_Package(1);
    EXPECT_STREQ(p->GetClassName(), "SampleClass");
    EXPECT_STREQ(p->GetIncludesFile(0)->GetFunction_Final(), "ext_final");
    EXPECT_EQ(p->FunctionFindId(3)->GetArgCount(), 17);
    EXPECT_EQ(p->FunctionFindId(3)->GetKind(), 11);
    EXPECT_STREQ(Extension_Package(2)->GetFolder(), "QuenforGames");
    EXPECT_EQ(Extension_Package(2)->GetVersion(), nullptr);
    EXPECT_EQ(Extension_Package(2)->GetIncludesFile(0)->GetKind(), 5);
    const QFRValue title = Call("extension_get_option_value", {S("Sample"), S("title")});
    EXPECT_EQ(TextOf(title), "Hello");
}

// Damages one word at a time and checks both the refusal and its stated reason. The offsets are
// worked out on an undamaged image of the same package, so they hold for the image each case
// builds.
TEST_F(ExtensionPackages, DamagedChunksAreRefused)
{
    ExtensionImage good({Sample()});
    const uint32_t chunk = good.ChunkAt();
    const uint32_t size = uint32_t(good.Bytes().size());
    auto word = [&](uint32_t at) { return WordAt(good.Bytes(), at); };
    // Follows the offsets down the chunk: a package count, then package offsets. In a package, 16
    // holds the offset of the include list and 20 that of the options. A list is a count followed
    // by its entries. An include has its function count at 16 and the first function's offset at
    // 20; a function has its id at 4 and its argument count at 20.
    const uint32_t package = word(chunk + 4);
    const uint32_t includes = word(package + 16);
    const uint32_t include = word(includes + 4);
    const uint32_t function = word(include + 20);
    const uint32_t options = word(package + 20);
    struct Case {
        uint32_t at, value;
        const char* reason;
    };
    // The values sit on the edges of the checks. An offset of size - 8 lies inside the file, but
    // the record does not fit in the 8 bytes left. A count of 0x40000000 times 4 bytes wraps to 0
    // in 32 bits, so it would pass a check that multiplied carelessly. The id 65536 is one past
    // the largest allowed, and 0xFFFFFFFF reads as -1.
    const Case cases[] = {
        {chunk, 1000, "its package count runs past its end"},
        {chunk + 4, size + 64, "the package record lies outside the file"},
        {chunk + 4, size - 8, "the package record lies outside the file"},
        {package + 4, size, "a text runs outside the file"},
        {includes, 0x40000000, "the include list lies outside the file"},
        {include + 16, 0xFFFFFFFF, "the include record's function list lies outside the file"},
        {function + 4, 0xFFFFFFFF, "function id -1 is outside 0 to 65535"},
        {function + 4, 65536, "function id 65536 is outside 0 to 65535"},
        {function + 20, 0x7FFFFFFF, "the function record's argument list lies outside the file"},
        {options, 0x10000000, "the option list lies outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A fresh image for each case, so that exactly one word is wrong and the reason found
        // belongs to it.
        ExtensionImage image({Sample()});
        std::memcpy(&image.Bytes()[c.at], &c.value, 4);
        OutputCapture::Clear();
        EXPECT_FALSE(image.Load());
        // A refused chunk leaves no packages behind, not even a count.
        EXPECT_EQ(Extension_Main_number, 0);
        EXPECT_NE(OutputCapture::Text().find(std::string("chunk \"EXTN\" is damaged: ") + c.reason), std::string::npos)
            << OutputCapture::Text();
    }
}

TEST_F(ExtensionPackages, SharedRecordsCannotExhaustMemory)
{
    // Every include offset names the same record, whose function list names one
    // record thousands of times: the claimed copies outgrow the file and are refused.
    Extension e = Sample();
    e.files.assign(3000, e.files[0]);
    ExtensionImage image({e});
    const uint32_t package = WordAt(image.Bytes(), image.ChunkAt() + 4);
    const uint32_t includes = WordAt(image.Bytes(), package + 16);
    const uint32_t first = WordAt(image.Bytes(), includes + 4);
    const uint32_t count = WordAt(image.Bytes(), includes);
    // Make the first include record's function list as long as the space after it
    // allows, every entry the first function, and every include the first record.
    const uint32_t room = (uint32_t(image.Bytes().size()) - first - 24) / 4;
    // Read, like the include count, before the writes below, which run nearly to the end of the
    // file and may cover other records. Taking 24 off in the line before allows for the 20 bytes
    // ahead of the list and leaves at least 4 bytes after it, so each write stays inside the
    // image.
    const uint32_t function = WordAt(image.Bytes(), first + 20);
    std::memcpy(&image.Bytes()[first + 16], &room, 4);
    for (uint32_t k = 0; k < room; ++k) std::memcpy(&image.Bytes()[first + 20 + 4 * k], &function, 4);
    // With this, the reader is asked for count times room functions, although the file holds only
    // one function offset repeated. Each offset is valid by itself, so only a limit on the total
    // can refuse the chunk.
    for (uint32_t j = 0; j < count; ++j) std::memcpy(&image.Bytes()[includes + 4 + 4 * j], &first, 4);
    OutputCapture::Clear();
    EXPECT_FALSE(image.Load());
    EXPECT_NE(OutputCapture::Text().find("claim more memory than the file could describe"), std::string::npos);
}

TEST_F(ExtensionPackages, EmptySlotsAndListsAreSkipped)
{
    // Three packages whose functions share the name "twin" but have ids 1, 2 and 3, so the id
    // found tells which package answered.
    ExtensionImage image({Other("First", "a", "x.so", 1, SampleFunction(1, "twin", "ext_zero", {})),
                          Other("Second", "b", "x.so", 1, SampleFunction(2, "twin", "ext_zero", {})),
                          Other("Third", "c", "x.so", 1, SampleFunction(3, "twin", "ext_zero", {}))});
    const uint32_t zero = 0;
    std::memcpy(image.Chunk() + 4, &zero, 4);                 // the first slot empty
    // The third slot: the count takes the first word, and the slots follow at 4, 8 and 12.
    const uint32_t third = WordAt(image.Bytes(), image.ChunkAt() + 12);
    // A zero offset stands for no list at all, which is accepted, unlike an offset outside the
    // file.
    std::memcpy(&image.Bytes()[third + 16], &zero, 4);       // the third without includes
    std::memcpy(&image.Bytes()[third + 20], &zero, 4);       // and without options
    ASSERT_TRUE(image.Load());
    // The emptied slot still counts, so the later packages keep their indexes and "Third" is found
    // at 2.
    EXPECT_EQ(Extension_Main_number, 3);
    EXPECT_EQ(Extension_Package(0), nullptr);
    EXPECT_EQ(Extension_FindName("First"), -1);
    EXPECT_EQ(Extension_FindName("Third"), 2);
    EXPECT_EQ(Extension_Package(2)->GetIncludesCount(), 0);
    EXPECT_EQ(Extension_Function_GetId("twin"), 2);          // the earlier live slot wins
    EXPECT_EQ(Extension_Function_GetArguments(2), 0);
    // Id 1 went with the emptied slot. An unknown id answers -100, which cannot be mistaken for a
    // function with no arguments, such as id 2 above.
    EXPECT_EQ(Extension_Function_GetArguments(1), -100);
    EXPECT_EQ(Extension_Function_GetName(3), nullptr);
}

// A damaged game file's include without a name is passed over and a package without a
// folder keeps its own: preparation goes on instead of stopping the program.
TEST_F(ExtensionPackages, NamelessIncludesAndFolderlessPackagesDoNotStopPreparation)
{
    ExtensionImage image({Other("Nameless", "a", "x.so", 1, SampleFunction(1, "nameless", "ext_zero", {})),
                          Other("Folderless", "b", "libtwsample.so", 1, SampleFunction(2, "folderless", "ext_zero", {}))});
    const uint32_t zero = 0;
    const uint32_t first = WordAt(image.Bytes(), image.ChunkAt() + 4);
    // Package record, then include list, then the first include past the count; the name is that
    // record's first word.
    const uint32_t file = WordAt(image.Bytes(), WordAt(image.Bytes(), first + 16) + 4);
    std::memcpy(&image.Bytes()[file], &zero, 4);             // the include's name
    const uint32_t second = WordAt(image.Bytes(), image.ChunkAt() + 8);
    std::memcpy(&image.Bytes()[second], &zero, 4);           // the package's folder
    ASSERT_TRUE(image.Load());
    // Called directly, since Prepare builds its own image and would leave no chance to change the
    // bytes before loading.
    Extension_PrePrepare();
    EXPECT_EQ(Extension_Package(0)->GetIncludesFile(0)->GetFileName(), nullptr);
    // With no file name there is no module to load, so the function stays without a way of being
    // called.
    EXPECT_EQ(Extension_Function_CallKind(1), -1);
    ASSERT_NE(Extension_Package(1)->GetFolder(), nullptr);
    EXPECT_NE(Extension_Function_CallKind(2), -1) << "the folderless package's module is prepared";
}

TEST_F(ExtensionPackages, PreparedFunctionsAreCalledById)
{
    Prepare({Sample()});
    EXPECT_EQ(CallById(4, {}).val, 800.0);                    // the initialiser got the table's size
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("sample_add", &id));
    // The id in the record plus the extension offset, which keeps these ids apart from the plain
    // ones in the records.
    EXPECT_EQ(id, 500001);
    EXPECT_EQ(Function_GetArguments(id), 2);
    // The native function answers 21 for 1 and 2, not their sum, whatever its name suggests.
    EXPECT_EQ(CallById(1, {R(1), R(2)}).val, 21.0);
    EXPECT_EQ(TextOf(CallById(2, {S("a"), R(3), S("b")})), "a|3|b");
    EXPECT_STREQ(Extension_Function_GetName(2), "sample_concat");
    // Through the runner interface: versions (slot 99) and options (slot 96).
    EXPECT_EQ(TextOf(CallById(5, {S("Sample")})), "1.2.3");
    EXPECT_EQ(TextOf(CallById(5, {S("none")})), "undefined");
    // A real option passes through single precision, so "0.1" comes back as 0.1f widened to a
    // double and would not equal 0.1.
    EXPECT_EQ(CallById(6, {S("Sample"), S("ratio")}).val, double(0.1f));
    EXPECT_EQ(CallById(6, {S("Sample"), S("flag")}).val, 1.0);
    // "Hello" is a text option, and asking for it as a real gives 0.
    EXPECT_EQ(CallById(6, {S("Sample"), S("title")}).val, 0.0);
    OutputCapture::Clear();
    EXPECT_EQ(CallById(9, {S("hi")}).val, 1.0);               // slot 0 prints on the debug console
    EXPECT_NE(OutputCapture::Text().find("sample says hi\n"), std::string::npos);
    // Base64EncodeChecked: 6 bytes need a capacity of 12.
    EXPECT_EQ(CallById(10, {R(6), R(12)}).val, 1.0);
    // Six bytes make 8 characters of base64, yet 11 is refused: the check asks for more room than
    // the text itself takes.
    EXPECT_EQ(CallById(10, {R(6), R(11)}).val, 0.0);
    // Buffers made, filled and copied out through the table (slots 51 to 53).
    const double buffer = CallById(12, {}).val;
    EXPECT_GE(buffer, 0.0);
    // Releases the buffer the native probe made, which would otherwise outlast the test.
    FreeAllBuffers();
}

// A global never assigned whose name is an extension function's reads as the method of
// that function: there is no built-in to refer to, and calling the global calls it.
TEST_F(ExtensionPackages, AnUnassignedGlobalNamedLikeAFunctionReadsAsItsMethod)
{
    Prepare({Sample()});
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "sample_add");
    // A slot in the user range shows that the name was taken as an ordinary variable and not as a
    // built-in one.
    ASSERT_GE(slot, USER_SLOT_BASE);
    QFRValue add;
    EXPECT_TRUE(Variable_Global_GetVar(slot, ARRAY_INDEX_NO_INDEX, &add, false, false));
    ASSERT_TRUE(RValue_IsCallable(&add));
    QFRValue a(1.0), b(2.0), result;
    QFRValue* args[] = {&a, &b};
    QFTWS_CallMethod(nullptr, nullptr, result, 2, add, args);
    // Calling the method must agree with calling the function by id, which gives 21 for the same
    // arguments.
    EXPECT_EQ(result.asReal(), CallById(1, {R(1), R(2)}).val);

    const int other = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "sample_no_such_function");
    QFRValue unset;
    Variable_Global_GetVar(other, ARRAY_INDEX_NO_INDEX, &unset, false, false);
    EXPECT_EQ(unset.Kind(), VALUE_UNSET) << "a name no function has stays unset";
}

TEST_F(ExtensionPackages, CallsThatCannotBeRoutedLeaveTheResult)
{
    // Each added package fails to be callable in its own way: include kind 5, a script file
    // instead of a native module, a file name without an extension, and the folder that is left
    // out. All of them still load.
    Prepare({Sample(), Other("Never", "n", "libtwsample.so", 5, SampleFunction(20, "never", "ext_zero", {})),
             Other("Scripted", "s", "helpers.tws", 1, SampleFunction(21, "scripted", "ext_zero", {})),
             Other("Bare", "b", "noextension", 1, SampleFunction(22, "bare", "ext_zero", {})),
             Other("Quenfor", "QuenforGames", "libtwsample.so", 1, SampleFunction(30, "quenfor", "ext_zero", {}))});
    // Id 30 is higher but belongs to the package left out, so 22 is the largest.
    EXPECT_EQ(Extension_MaxFunction(), 22);                   // the QuenforGames folder takes no part
    EXPECT_EQ(Extension_Function_CallKind(20), EXTENSION_CALL_UNCALLED);
    EXPECT_EQ(Extension_Function_CallKind(21), -1);
    EXPECT_EQ(Extension_Function_CallKind(22), -1);
    // The four functions above, then a negative id and 1048576, far past the 65535 a record may
    // hold.
    for (int id : {20, 21, 22, 30, -1, 1 << 20}) {
        SCOPED_TRACE(id);
        RValue result;
        // A value set beforehand, so that a call which wrote anything into the result, even 0,
        // would be noticed.
        SetReal(&result, 77.0);
        EXPECT_FALSE(Extension_Call_DLL_Function(nullptr, nullptr, id, 0, nullptr, &result));
        EXPECT_EQ(result.val, 77.0);
    }
}

TEST_F(ExtensionPackages, InitAndFinalFunctionsRunEachStart)
{
    Prepare({Sample()});
    // The native counter may already have moved in earlier tests, so the checks below use
    // differences.
    const double before = CallById(3, {}).val;
    ASSERT_TRUE(Extension_Initialize());
    EXPECT_EQ(CallById(3, {}).val - before, 1.0);
    ASSERT_TRUE(Extension_Finalize());
    ASSERT_TRUE(Extension_Initialize());
    // Each initialisation adds 1 and the finalisation between them adds 100: 1 + 100 + 1 = 102.
    // One number thus shows that both kinds ran, and how often.
    EXPECT_EQ(CallById(3, {}).val - before, 102.0);
}

TEST_F(ExtensionPackages, ACompiledScriptOfTheInitNameRunsInsteadOfTheNativeFunction)
{
    CodeStateScope code;
    CompiledTable table({CodeEntry("tws_Script_ext_init", tws_Script_ext_init)});
    LinkCompiledCode(&table.Record());
    ImageWriter scripts;
    // The script entry pairs the name with code index 0, the only entry in the compiled table
    // above.
    const uint32_t chunk = scripts.ScriptChunk({{"tws_Script_ext_init", 0}});
    {
        // The guard ends with this block, so the script image is in place for both calls and is
        // gone before Prepare loads the extension image.
        WadScope wad(scripts);
        ASSERT_TRUE(Script_Load(scripts.At(chunk), scripts.Size() - chunk, scripts.Data(), scripts.Size()));
        ASSERT_TRUE(Script_Prepare());
    }
    Prepare({Sample()});
    const double before = CallById(3, {}).val;
    const int runs = g_scriptInits;
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_EQ(g_scriptInits - runs, 1);
    EXPECT_EQ(CallById(3, {}).val, before);                   // the native ext_init was not called
    Script_Free();
}

TEST_F(ExtensionPackages, InitFunctionsThatCannotRun)
{
    // Declared with one argument: the call does nothing.
    Extension one = Other("One", "o", "libtwsample.so", 1, SampleFunction(1, "ext_init_one", "ext_init_one", {2}));
    one.files[0].initFunction = "ext_init_one";
    // Added so that the test can read the native counter and see that the init function did not
    // run.
    one.files[0].functions.push_back(SampleFunction(2, "counts", "ext_counts", {}));
    Prepare({one});
    const double before = CallById(2, {}).val;
    // An init function that takes an argument is passed over without an error, so the start still
    // succeeds.
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_EQ(CallById(2, {}).val, before);

    Extension missing = Sample();
    // Neither name matches a script or a native symbol, so the lookups at start and at end both
    // fail with a report that names the function.
    missing.files[0].initFunction = "nope";
    missing.files[0].finalFunction = "gone";
    Prepare({missing});
    EXPECT_NE(errors.During([] { Extension_Initialize(); }).find("Could not locate initialization function nope"),
              std::string::npos);
    EXPECT_NE(errors.During([] { Extension_Finalize(); }).find("Could not locate finalization function gone"),
              std::string::npos);
    // When errors let the game go on, each answers false.
    bool ok = true;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { ok = Extension_Initialize(); }));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { ok = Extension_Finalize(); }));
    EXPECT_FALSE(ok);
}

TEST_F(ExtensionPackages, QueryBuiltins)
{
    // Loaded but not prepared: the queries read only the records and need no native module.
    ExtensionImage image({Sample()});
    ASSERT_TRUE(image.Load());
    EXPECT_EQ(Call("extension_exists", {S("Sample")}).val, 1.0);
    EXPECT_EQ(Call("extension_exists", {S("none")}).val, 0.0);
    EXPECT_EQ(TextOf(Call("extension_get_version", {S("Sample")})), "1.2.3");
    EXPECT_EQ(Call("extension_get_version", {S("none")}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("extension_get_option_count", {S("Sample")}).val, 5.0);
    EXPECT_EQ(TextsOf(Call("extension_get_option_names", {S("Sample")})),
              (std::vector<std::string>{"flag", "lower", "ratio", "title", "odd"}));
    struct Case {
        const char* option;
        uint32_t kind;
        double real;
        const char* text;
    };
    const Case cases[] = {
        {"flag", VALUE_BOOL, 1, nullptr},
        {"lower", VALUE_BOOL, 0, nullptr},        // only "True" is true
        {"ratio", VALUE_REAL, 0.100000001490116, nullptr},
        {"title", VALUE_STRING, 0, "Hello"},
        {"odd", VALUE_UNDEFINED, 0, nullptr},     // a kind other than 0, 1, 2
        {"missing", VALUE_UNDEFINED, 0, nullptr},
    };
    // The object should hold a member for each option, which the loop compares with the answer of
    // the single query.
    const QFRValue all = Call("extension_get_options", {S("Sample")});
    ASSERT_EQ(all.Kind(), VALUE_OBJECT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const QFRValue got = Call("extension_get_option_value", {S("Sample"), S(c.option)});
        ASSERT_EQ(got.Kind(), c.kind);
        if (c.text != nullptr) {
            EXPECT_EQ(TextOf(got), c.text);
        } else if (c.kind != VALUE_UNDEFINED) {
            // The tolerance absorbs the digits missing from the literal, about 1e-16, but would
            // reject a plain 0.1, which is about 1.5e-9 away.
            EXPECT_NEAR(got.val, c.real, 1e-15);
        }
        const RValue* member = all.pObj->FindValue(c.option);
        // An unknown name must not appear as a member, while "odd" must be there holding
        // undefined. The single query cannot tell the two apart, as it answers undefined for both.
        if (std::string(c.option) == "missing") {
            EXPECT_TRUE(member == nullptr || member->Kind() == VALUE_UNSET);
        } else {
            ASSERT_NE(member, nullptr);
            EXPECT_EQ(member->Kind(), c.kind);
        }
    }
    std::string report;
    CallReporting("extension_exists", {}, &report);
    EXPECT_NE(report.find("extension_exists() - requires one argument to be passed in"), std::string::npos);
    CallReporting("extension_get_option_value", {S("Sample")}, &report);
    EXPECT_NE(report.find("extension_get_option_value() - requires two arguments to be passed in"), std::string::npos);
}

// A native module may bind the option and version calls by their plain names too.
TEST_F(ExtensionPackages, NativeEntryPointsAreFoundByTheirPlainNames)
{
    struct Case {
        const char* name;
        void* call;
    };
    const Case cases[] = {
        {"extOptGetRValue", reinterpret_cast<void*>(&extOptGetRValue)},
        {"extOptGetString", reinterpret_cast<void*>(&extOptGetString)},
        {"extOptGetReal", reinterpret_cast<void*>(&extOptGetReal)},
        {"extGetVersion", reinterpret_cast<void*>(&extGetVersion)},
    };
    // The lookup is by unmangled name in what the running program exports, so it fails if an entry
    // point loses its C linkage or is not exported. Comparing addresses also rules out another
    // symbol of the same name.
    for (const Case& c : cases) EXPECT_EQ(dlsym(RTLD_DEFAULT, c.name), c.call) << c.name;
    ExtensionImage image({Sample()});
    ASSERT_TRUE(image.Load());
    // A symbol comes back as a bare pointer, so the cast has to match the real signature: one C
    // string in, one out.
    const auto version = reinterpret_cast<const char* (*)(const char*)>(dlsym(RTLD_DEFAULT, "extGetVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version("Sample"), "1.2.3");
}

}  // namespace
