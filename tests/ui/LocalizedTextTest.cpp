// LoadText against the string table linked into this test (the program's own
// resource script), and the stored tables read language by language.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ExpectedTexts.h"
#include "ui/LocalizedText.h"
#include "ui/resource.h"

using namespace oldscan;
using namespace oldscan::test;

namespace {

HINSTANCE Module()
{
    return GetModuleHandleW(nullptr);
}

// The entry of one stored table, read without the resource loader's choice.
bool StoredText(LANGID language, UINT id, std::wstring& text)
{
    HRSRC resource = FindResourceExW(Module(), RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
    if (resource == nullptr) {
        return false;
    }
    const WCHAR* entry = static_cast<const WCHAR*>(LockResource(LoadResource(Module(), resource)));
    for (UINT i = 0; i < id % 16; ++i) {
        entry += 1 + *entry;
    }
    text.assign(entry + 1, *entry);
    return true;
}

}  // namespace

TEST(LoadText, GivesTheEnglishTextsInAnEnglishSession)
{
    ASSERT_EQ(GetUserDefaultUILanguage(), 1033) << "the test needs an English display language";
    const struct {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {IDS_ANOTHER_VERSION_QUESTION, ENGLISH_104},
        {IDS_WELCOME, ENGLISH_105},
        {IDS_PRODUCT_NAME_PRO, L"Quillon Streamer Pro"},
        {IDS_TITLE, L"Quillon Streamer"},
        {IDS_OK, L"OK"},
        {IDS_CONTINUE, L"Continue"},
        {IDS_CANCEL, L"Cancel"},
        {IDS_WELCOME_VERSION, L"Welcome to Quillon Streamer %s!"},
        {IDS_TITLE_VERSION, L"Quillon Streamer %s"},
        {IDS_SEVERAL_VERSIONS_QUESTION, ENGLISH_119},
        {IDS_NEWER_VERSION_NOTICE, ENGLISH_120},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadText(Module(), c.id), c.text) << "id " << c.id;
    }
}

TEST(LoadText, GivesAnEmptyTextForAnIdWithoutText)
{
    // 0; an empty entry of a stored block; the last entry of a stored block;
    // a block that does not exist; an id beyond 16 bits.
    const UINT ids[] = {0, 108, 127, 4000, 0x10000 + IDS_TITLE};
    for (UINT id : ids) {
        EXPECT_EQ(LoadText(Module(), id), L"") << "id " << id;
    }
}

TEST(LoadText, ReadsEveryStringOfTheModuleItIsGiven)
{
    // A module without a string table gives nothing, not the program's texts.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    EXPECT_EQ(LoadText(kernel, IDS_TITLE), L"");
}

TEST(StringTable, HoldsElevenLanguagesWithTheirTexts)
{
    for (const LanguageTexts& expected : STORED_LANGUAGES) {
        SCOPED_TRACE(testing::Message() << "language " << expected.language);
        const struct {
            UINT id;
            const wchar_t* text;
        } texts[] = {
            {IDS_OK, expected.ok},
            {IDS_CONTINUE, expected.next},
            {IDS_CANCEL, expected.cancel},
            {IDS_ANOTHER_VERSION_QUESTION, expected.question},
            {IDS_NEWER_VERSION_NOTICE, expected.newerNotice},
            {IDS_WELCOME, expected.welcome},
            {IDS_SEVERAL_VERSIONS_QUESTION, expected.severalQuestion},
            {IDS_TITLE, L"Quillon Streamer"},
            {IDS_PRODUCT_NAME_PRO, L"Quillon Streamer Pro"},
            {IDS_TITLE_VERSION, L"Quillon Streamer %s"},
        };
        std::wstring text;
        for (const auto& entry : texts) {
            ASSERT_TRUE(StoredText(expected.language, entry.id, text)) << "id " << entry.id;
            EXPECT_EQ(text, entry.text) << "id " << entry.id;
        }
        ASSERT_TRUE(StoredText(expected.language, IDS_WELCOME_VERSION, text));
        EXPECT_NE(text.find(L"Quillon Streamer %s"), std::wstring::npos) << text.c_str();
    }
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR parameter)
{
    reinterpret_cast<std::set<LANGID>*>(parameter)->insert(language);
    return TRUE;
}

TEST(StringTable, StoresExactlyTheElevenLanguagesAndPortugueseWithoutRegion)
{
    // Neither a neutral table (the loader would take it before the display
    // language's) nor a Brazilian one (the other Portuguese variants would
    // miss it): 22 and the ten regional languages.
    const std::set<LANGID> expected = {22, 1028, 1031, 1033, 1036, 1040, 1041, 1042, 1049, 2052, 3082};
    const UINT blocks[] = {IDS_TITLE / 16 + 1, IDS_OK / 16 + 1};
    for (UINT block : blocks) {
        std::set<LANGID> stored;
        EnumResourceLanguagesW(Module(), RT_STRING, MAKEINTRESOURCEW(block), CollectLanguage,
                               reinterpret_cast<LONG_PTR>(&stored));
        EXPECT_EQ(stored, expected) << "block " << block;
    }
}
