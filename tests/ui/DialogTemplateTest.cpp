// The dialog templates as built into the release Oldscan.exe, read from its
// resources: the styles, sizes, fonts and controls each dialog opens with.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ExpectedTexts.h"
#include "TestSupport.h"
#include "ui/resource.h"

using namespace oldscan::test;

namespace {

// Maps Oldscan.exe as a data file, finds each dialog template in its resources and compares it
// field by field with a table of expected values. BuiltProgram holds the mapping,
// ParseDialogTemplate walks the raw bytes through TemplateReader and fills a DialogTemplate, and
// the test looks up every expected control there by id. The template is a packed sequence with
// strings of varying length, so each field can be found only by reading all those before it, in
// order. No dialog is opened here.
const WORD BUTTON_CLASS = 0x0080;
const WORD STATIC_CLASS = 0x0082;

// The class is held in one of two forms: classAtom is set and className empty, or classAtom is 0
// and className holds the name.
struct ControlTemplate {
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    WORD classAtom = 0;  // 0 when the class is given by name
    std::wstring className;
    std::wstring text;
};

// Controls with the same id would share one map entry, the last one read winning. controlCount
// keeps the number stated in the template's header, so the test compares that and not the size of
// the map.
struct DialogTemplate {
    DWORD style = 0;
    short cx = 0, cy = 0;
    std::wstring title;
    WORD pointSize = 0;
    WORD weight = 0;
    std::wstring face;
    std::map<DWORD, ControlTemplate> controls;  // by id
    size_t controlCount = 0;
};

// Reads the fields of a DLGTEMPLATEEX in order, never past its end.
class TemplateReader {
public:
    // Keeps only the pointer, so the bytes must stay mapped for as long as the reader is used.
    TemplateReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

    // Once false it stays false, so a caller can read many fields and check once at the end.
    bool Ok() const { return m_ok; }

    // Copies the next value out and moves past it. A read that does not fit returns zero, leaves
    // the position where it was and clears m_ok.
    template <typename T>
    T Read()
    {
        T value = T();
        if (m_at + sizeof(T) > m_size) {
            m_ok = false;
            return value;
        }
        // Copied with memcpy because a field need not lie on an address aligned for its type.
        memcpy(&value, m_data + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }

    // A name or an ordinal: 0 for none, 0xFFFF and the ordinal, or a string.
    void ReadNameOrOrdinal(WORD& ordinal, std::wstring& name)
    {
        ordinal = 0;
        name.clear();
        const WORD first = Read<WORD>();
        if (first == 0xFFFF) {
            ordinal = Read<WORD>();
        } else if (first != 0) {
            // The word just read is already the first character. For "OK" the words are 'O', 'K',
            // 0: first holds 'O', and ReadString adds 'K' and consumes the terminator.
            name.push_back(static_cast<wchar_t>(first));
            name += ReadString();
        }
    }

    std::wstring ReadString()
    {
        std::wstring text;
        // A failed read returns 0 as well, so text without a terminator ends the loop at the end
        // of the data.
        for (WORD c = Read<WORD>(); m_ok && c != 0; c = Read<WORD>()) {
            text.push_back(static_cast<wchar_t>(c));
        }
        return text;
    }

    // Rounds up to a multiple of four counted from the start of the template: 18 becomes 20, and
    // 20 stays 20.
    void AlignToDword() { m_at = (m_at + 3) & ~static_cast<size_t>(3); }
    // Moves without a check of its own; a position past the end makes the next Read fail.
    void Skip(size_t bytes) { m_at += bytes; }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

// Fills dialog and returns true, or returns false with the reason in problem. After a failure
// dialog may be partly filled and must not be used.
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& dialog, std::string& problem)
{
    TemplateReader reader(data, size);
    const WORD version = reader.Read<WORD>();
    const WORD signature = reader.Read<WORD>();
    // An extended template starts with the words 1 and 0xFFFF. The older DLGTEMPLATE has its style
    // in that place and a different field order, so reading on would give nonsense.
    if (version != 1 || signature != 0xFFFF) {
        problem = "not an extended dialog template";
        return false;
    }
    reader.Read<DWORD>();  // help id
    reader.Read<DWORD>();  // extended style
    dialog.style = reader.Read<DWORD>();
    const WORD count = reader.Read<WORD>();
    // The position is skipped; the test compares only the size.
    reader.Read<short>();
    reader.Read<short>();
    dialog.cx = reader.Read<short>();
    dialog.cy = reader.Read<short>();
    WORD ordinal = 0;
    std::wstring name;
    // Menu and class are not compared, but both vary in length and have to be read to reach the
    // title.
    reader.ReadNameOrOrdinal(ordinal, name);  // menu
    reader.ReadNameOrOrdinal(ordinal, name);  // window class
    dialog.title = reader.ReadString();
    // The font fields are present only with this style. Reading them without it would eat into the
    // first control.
    if ((dialog.style & DS_SETFONT) != 0) {
        dialog.pointSize = reader.Read<WORD>();
        dialog.weight = reader.Read<WORD>();
        reader.Read<BYTE>();  // italic
        reader.Read<BYTE>();  // character set
        dialog.face = reader.ReadString();
    }
    dialog.controlCount = count;
    // Stops at the first failed read, so a count larger than the data does not fill the map with
    // empty controls.
    for (WORD i = 0; i < count && reader.Ok(); ++i) {
        // Each control starts on a four-byte boundary, but the strings and creation data before it
        // can end off one.
        reader.AlignToDword();
        ControlTemplate control;
        reader.Read<DWORD>();  // help id
        reader.Read<DWORD>();  // extended style
        control.style = reader.Read<DWORD>();
        control.x = reader.Read<short>();
        control.y = reader.Read<short>();
        control.cx = reader.Read<short>();
        control.cy = reader.Read<short>();
        const DWORD id = reader.Read<DWORD>();
        reader.ReadNameOrOrdinal(control.classAtom, control.className);
        WORD textOrdinal = 0;
        reader.ReadNameOrOrdinal(textOrdinal, control.text);
        // The word gives the number of bytes that follow it, so 0 skips nothing.
        reader.Skip(reader.Read<WORD>());  // creation data
        dialog.controls[id] = control;
    }
    if (!reader.Ok()) {
        problem = "template cut short";
        return false;
    }
    return true;
}

class BuiltProgram {
public:
    // As a data file the program is mapped for its resources without running any of its code. A
    // failed load leaves the module null, which the destructor allows for and the test asserts on.
    BuiltProgram()
        : m_module(::LoadLibraryExW(BinPath(L"Oldscan.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    ~BuiltProgram()
    {
        if (m_module != nullptr) {
            ::FreeLibrary(m_module);
        }
    }
    HMODULE Module() const { return m_module; }

private:
    HMODULE m_module;
};

// Called once for each language the resource exists in. The last argument carries the address of
// the caller's vector, and TRUE asks for the next language.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages)
{
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

// One row of the table. Controls are matched by id, so their order in the template is not checked.
struct ExpectedControl {
    DWORD id;
    WORD classAtom;
    DWORD style;  // besides WS_CHILD and WS_VISIBLE, which every control has
    short x, y, cx, cy;
    std::wstring text;
};

struct ExpectedDialog {
    int id;
    DWORD style;
    short cx, cy;
    const wchar_t* face;
    WORD pointSize;
    WORD weight;
    const wchar_t* title;
    std::vector<ExpectedControl> controls;
};

}  // namespace

TEST(DialogTemplates, BuiltWithTheirStylesFontsAndControls)
{
    // The styles shared by three of the dialogs. WS_VISIBLE is added per row, because the package
    // error dialog is built without it.
    const DWORD shellDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
    const DWORD defaultButton = BS_DEFPUSHBUTTON | WS_TABSTOP;
    const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
    const DWORD leftText = SS_LEFT | WS_GROUP;
    const DWORD centredText = SS_CENTER | WS_GROUP;
    const ExpectedDialog cases[] = {
        {IDD_ANOTHER_VERSION, shellDialog | WS_VISIBLE, 261, 100, L"MS Shell Dlg", 8, 400, L"Quillon Streamer",
         {{IDOK, BUTTON_CLASS, defaultButton, 76, 78, 50, 14, L"Continue"},
          {IDCANCEL, BUTTON_CLASS, button, 134, 78, 50, 14, L"Cancel"},
          {IDC_ANOTHER_VERSION_QUESTION, STATIC_CLASS, leftText, 15, 28, 236, 39, ENGLISH_104},
          {IDC_WELCOME, STATIC_CLASS, centredText, 15, 9, 231, 14, L"Welcome to Quillon Lite!"}}},
        {IDD_SEVERAL_VERSIONS, shellDialog | WS_VISIBLE, 261, 100, L"MS Shell Dlg", 8, 400, L"Quillon Streamer",
         {{IDOK, BUTTON_CLASS, defaultButton, 76, 78, 50, 14, L"Ok"},
          {IDCANCEL, BUTTON_CLASS, button, 134, 78, 50, 14, L"Cancel"},
          {IDC_SEVERAL_VERSIONS_QUESTION, STATIC_CLASS, leftText, 15, 13, 236, 39, ENGLISH_119}}},
        {IDD_NEWER_VERSION, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 235, 69, L"Arial", 9,
         400, L"Quillon Streamer",
         {{IDCANCEL, BUTTON_CLASS, defaultButton, 171, 46, 50, 14, L"OK"},
          {IDC_NEWER_VERSION_NOTICE, STATIC_CLASS, leftText, 12, 13, 215, 30, ENGLISH_120}}},
        {IDD_PACKAGE_ERROR, shellDialog, 222, 154, L"MS Shell Dlg", 8, 400, L"Quillon Streamer Lite",
         {{IDCANCEL, BUTTON_CLASS, defaultButton, 86, 133, 50, 14, L"OK"},
          {IDC_ERROR_TEXT1, STATIC_CLASS, centredText, 22, 75, 177, 56, L""},
          {IDC_ERROR_IMAGE, STATIC_CLASS, SS_BLACKFRAME | SS_CENTERIMAGE | SS_REALSIZEIMAGE, 58, 0, 87, 73, L""},
          {IDC_ERROR_TEXT2, STATIC_CLASS, centredText, 19, 14, 176, 26, L""}}},
    };
    // Has to outlive the loop: the template bytes read below lie inside the mapped module.
    BuiltProgram program;
    ASSERT_NE(program.Module(), nullptr) << "Oldscan.exe not loaded: " << ::GetLastError();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dialog " << c.id);
        std::vector<WORD> languages;
        ::EnumResourceLanguagesW(program.Module(), RT_DIALOG, MAKEINTRESOURCEW(c.id), CollectLanguage,
                                 reinterpret_cast<LONG_PTR>(&languages));
        // The dialog must exist in US English and in no other language. A dialog that is missing
        // altogether leaves the vector empty and fails here too.
        EXPECT_EQ(languages, std::vector<WORD>{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)});
        HRSRC resource = ::FindResourceExW(program.Module(), RT_DIALOG, MAKEINTRESOURCEW(c.id),
                                           MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        ASSERT_NE(resource, nullptr);
        // The pointer leads straight into the mapped module, so there is nothing to free.
        const BYTE* data = static_cast<const BYTE*>(::LockResource(::LoadResource(program.Module(), resource)));
        ASSERT_NE(data, nullptr);
        DialogTemplate dialog;
        std::string problem;
        ASSERT_TRUE(ParseDialogTemplate(data, ::SizeofResource(program.Module(), resource), dialog, problem))
            << problem;
        EXPECT_EQ(dialog.style, c.style) << std::hex << "0x" << dialog.style;
        EXPECT_EQ(dialog.cx, c.cx);
        EXPECT_EQ(dialog.cy, c.cy);
        EXPECT_EQ(dialog.face, c.face);
        EXPECT_EQ(dialog.pointSize, c.pointSize);
        EXPECT_EQ(dialog.weight, c.weight);
        EXPECT_EQ(dialog.title, c.title);
        // Catches a control the table does not know; the loop below catches one that is missing.
        EXPECT_EQ(dialog.controlCount, c.controls.size());
        for (const auto& expected : c.controls) {
            SCOPED_TRACE(testing::Message() << "control " << expected.id);
            const auto found = dialog.controls.find(expected.id);
            ASSERT_NE(found, dialog.controls.end());
            const ControlTemplate& control = found->second;
            const std::wstring className = expected.classAtom == BUTTON_CLASS ? L"button" : L"static";
            // A resource compiler may store a standard class as its atom or by name. For a button
            // both 0x0080 and "Button" in any letter case are accepted.
            EXPECT_TRUE(control.classAtom == expected.classAtom ||
                        (control.classAtom == 0 && _wcsicmp(control.className.c_str(), className.c_str()) == 0))
                << "class " << control.classAtom << " " << ToUtf8(control.className);
            // Compared as a whole, so an extra style bit fails just as a missing one does.
            EXPECT_EQ(control.style, WS_CHILD | WS_VISIBLE | expected.style) << std::hex << "0x" << control.style;
            EXPECT_EQ(control.x, expected.x);
            EXPECT_EQ(control.y, expected.y);
            EXPECT_EQ(control.cx, expected.cx);
            EXPECT_EQ(control.cy, expected.cy);
            EXPECT_EQ(control.text, expected.text);
        }
    }
}
