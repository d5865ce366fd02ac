// The configure box's hooks, run as real modal dialogs from the template the
// saver picks, ended by real messages through the platform's dialog manager.
#include <gtest/gtest.h>

#include "resource_reader.h"
#include "resources/win32/configure_dialog.h"
#include "resources/win32/resource_ids.h"

namespace {

constexpr UINT kTickMs = 30;
// Differs from 0 and 1, the results the box gives by itself, so a forced end cannot pass for a
// real one.
constexpr INT_PTR kTimedOut = 77;  // the test ends a dialog that did not end itself
constexpr LPARAM kKeyDown = 1;     // repeat count 1

HMODULE Self() { return GetModuleHandleA(nullptr); }

// Acts on the running dialog at one tick; true when it has no more to do.
using DialogAction = bool (*)(HWND dialog, int stage);

// What the timer saw of the one dialog running at a time.
struct ModalRun {
    // The stage counts the calls made to the action, from 0. Once the action returns true, acted
    // stops further calls, while the ticks go on watching the time limit.
    DialogAction action;
    int stage;
    bool acted;
    HWND dialog;
    DWORD start;
    bool timedOut;
    HWND focusAtFirstTick;
};
// Global because a timer procedure gets no pointer of the caller's. It needs no lock: the ticks
// are dispatched on this same thread by the dialog's message loop.
ModalRun gRun;

void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (gRun.dialog == nullptr) {
        gRun.dialog = FindThreadDialog();
        // Read before the action first runs, so it shows the focus the platform chose and not one
        // the test caused.
        if (gRun.dialog != nullptr) gRun.focusAtFirstTick = GetFocus();
    }
    if (gRun.dialog != nullptr && !gRun.acted) {
        gRun.acted = gRun.action(gRun.dialog, gRun.stage++);
    }
    // Unsigned subtraction stays right when the tick count wraps round to zero. The flag makes
    // sure the box is ended only once, even if more ticks arrive before it closes.
    if (GetTickCount() - gRun.start > kBoundedWaitMs && !gRun.timedOut) {
        gRun.timedOut = true;
        if (gRun.dialog != nullptr) EndDialog(gRun.dialog, kTimedOut);
    }
}

// Runs the configure box modally, as the saver's configure mode does, with
// `action` driving it from a thread timer of the dialog's own loop.
INT_PTR RunConfigureBox(LPCDLGTEMPLATEA dialogTemplate, DialogAction action)
{
    // Filled in before the timer starts, since the first tick already reads the action and the
    // start time.
    gRun = {action, 0, false, nullptr, GetTickCount(), false, nullptr};
    // A timer without a window ignores the id passed in and returns its own, which KillTimer
    // needs. Its messages go to the thread's queue, where the modal loop picks them up.
    const UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, OnTick);
    const INT_PTR result =
        DialogBoxIndirectParamA(Self(), dialogTemplate, nullptr, ScreenSaverConfigureDialog, 0);
    KillTimer(nullptr, timer);
    return result;
}

LPCDLGTEMPLATEA TemplateIn(LANGID language)
{
    // Asks for the language directly and does not go through FindConfigureTemplate, so the tests
    // can judge that function's choice against it.
    HRSRC found = FindResourceExA(Self(), RT_DIALOG, MAKEINTRESOURCEA(IDD_CONFIGURE), language);
    // The pointer leads into the loaded module: nothing has to be freed, and the same template
    // gives the same address each time, which lets tests compare pointers.
    return found ? static_cast<LPCDLGTEMPLATEA>(LockResource(LoadResource(Self(), found))) : nullptr;
}

// Keys go to the focused control, where the dialog manager's loop finds them.
bool PressEscape(HWND dialog, int)
{
    // Posted, not sent: the dialog manager translates keys only as its loop takes them from the
    // queue. Escape then reaches the box as a command with IDCANCEL.
    PostMessageA(GetFocus() ? GetFocus() : dialog, WM_KEYDOWN, VK_ESCAPE, kKeyDown);
    return true;
}
bool PressEnter(HWND dialog, int)
{
    PostMessageA(GetFocus() ? GetFocus() : dialog, WM_KEYDOWN, VK_RETURN, kKeyDown);
    return true;
}
bool ClickOk(HWND dialog, int)
{
    // The button acts as if pressed and released, and itself sends the box WM_COMMAND with IDOK.
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    return true;
}
bool CloseBox(HWND dialog, int)
{
    // The system command leads to WM_CLOSE, which the dialog manager turns into an IDCANCEL
    // command, so this and CloseMessage end the box by the same route from different starting
    // points.
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}
bool CloseMessage(HWND dialog, int)
{
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    return true;
}
bool OkFromAccelerator(HWND dialog, int)
{
    // A high word of 1 marks an accelerator, where a button click has 0. The hook has to go by the
    // low word alone to accept both.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, 1), 0);
    return true;
}
// Commands of other identifiers first; the box must still be open a tick
// later, and only then does OK end it.
bool OtherCommandsThenOk(HWND dialog, int stage)
{
    switch (stage) {
    case 0:
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(0xFFFF, BN_CLICKED), 0);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDD_CONFIGURE, 0), 0);
        return false;
    // One tick in which nothing is posted, so the three commands are dealt with before OK follows
    // at stage 2.
    case 1:
        return false;
    default:
        if (!IsWindowVisible(dialog)) return true;  // ended by one of them: the result says so
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    }
}

struct Ending {
    const char* name;
    DialogAction action;
    INT_PTR result;
};

class ConfigureBoxEnding : public testing::TestWithParam<Ending> {};

TEST_P(ConfigureBoxEnding, GivesItsResult)
{
    // This is the template the saver would pick on this machine, in whichever language; the
    // actions work by identifiers and keys, not by texts.
    LPCDLGTEMPLATEA dialogTemplate = FindConfigureTemplate(Self());
    ASSERT_NE(dialogTemplate, nullptr);
    const INT_PTR result = RunConfigureBox(dialogTemplate, GetParam().action);
    EXPECT_FALSE(gRun.timedOut) << "the box was still open after " << kBoundedWaitMs << " ms";
    EXPECT_EQ(result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Endings, ConfigureBoxEnding,
                         testing::Values(Ending{"OkButton", ClickOk, 1}, Ending{"Enter", PressEnter, 1},
                                         Ending{"OkAccelerator", OkFromAccelerator, 1},
                                         Ending{"Escape", PressEscape, 0}, Ending{"CloseBox", CloseBox, 0},
                                         Ending{"CloseMessage", CloseMessage, 0},
                                         Ending{"OtherCommandsThenOk", OtherCommandsThenOk, 1}),
                         [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

// What the platform built from each template: the caption, the controls in
// template order with their texts, the focus on OK.
struct Shown {
    // The texts and classes run side by side: the same index in both means the same control.
    std::wstring caption;
    std::vector<std::wstring> texts;
    std::vector<std::string> classes;
    HWND okButton;
};
// A DialogAction is a plain function pointer and can carry no data, so what it reads is left here
// for the test.
Shown gShown;

bool ReadThenOk(HWND dialog, int)
{
    gShown.okButton = GetDlgItem(dialog, IDOK);
    wchar_t text[256];
    GetWindowTextW(dialog, text, 256);
    gShown.caption = text;
    // The platform creates controls in template order and this walk visits them in that same
    // order, so index i here matches item i of the parsed template.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        GetWindowTextW(child, text, 256);
        gShown.texts.push_back(text);
        char name[32];
        GetClassNameA(child, name, sizeof name);
        gShown.classes.push_back(name);
    }
    return ClickOk(dialog, 0);
}

struct ShownCase {
    const char* name;
    LANGID language;
};

class ConfigureBoxShown : public testing::TestWithParam<ShownCase> {};

TEST_P(ConfigureBoxShown, AsItsTemplateSays)
{
    // The expected values come from the resource's raw bytes through the tests' own parser,
    // independently of what the platform builds.
    const std::vector<uint8_t> bytes =
        ResourceBytes(Self(), RT_DIALOG, MAKEINTRESOURCEA(IDD_CONFIGURE), GetParam().language);
    DialogTemplateRecord record;
    std::string error;
    ASSERT_TRUE(ParseDialogTemplate(bytes, record, error)) << error;

    gShown = {};
    const INT_PTR result = RunConfigureBox(TemplateIn(GetParam().language), ReadThenOk);
    // Fatal, because without the OK ending the action may never have filled gShown.
    ASSERT_EQ(result, 1) << "the box did not end by OK";

    EXPECT_EQ(Narrow(gShown.caption), Narrow(record.caption));
    ASSERT_EQ(gShown.texts.size(), record.items.size());
    for (size_t i = 0; i < record.items.size(); ++i) {
        EXPECT_EQ(Narrow(gShown.texts[i]), Narrow(record.items[i].title.text)) << "control " << i + 1;
        const char* wantedClass = record.items[i].windowClass.ordinal == kButtonAtom ? "Button" : "Static";
        EXPECT_STRCASEEQ(gShown.classes[i].c_str(), wantedClass) << "control " << i + 1;
    }
    // WM_INITDIALOG's TRUE lets the platform focus the first tab stop.
    EXPECT_EQ(gRun.focusAtFirstTick, gShown.okButton)
        << "focus on " << gRun.focusAtFirstTick << ", OK is " << gShown.okButton;
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ConfigureBoxShown,
                         testing::Values(ShownCase{"Neutral", kNeutral}, ShownCase{"French", kFrench}),
                         [](const testing::TestParamInfo<ShownCase>& info) { return info.param.name; });

TEST(ConfigureHooks, AnswerOnlyWhatTheyOwn)
{
    // The hook is called directly, without a window. OK and Cancel are left out of the table
    // because they end a dialog, and there is none here; the endings above cover them.
    const struct {
        const char* what;
        UINT message;
        WPARAM wParam;
        BOOL answer;
    } table[] = {
        {"WM_INITDIALOG", WM_INITDIALOG, 0, TRUE},
        {"WM_COMMAND from control 3", WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), FALSE},
        {"WM_COMMAND from a static (-1)", WM_COMMAND, MAKEWPARAM(0xFFFF, 0), FALSE},
        {"WM_COMMAND with id 0", WM_COMMAND, 0, FALSE},
        {"WM_CLOSE (left to the dialog manager)", WM_CLOSE, 0, FALSE},
        {"WM_PAINT", WM_PAINT, 0, FALSE},
    };
    for (const auto& row : table) {
        EXPECT_EQ(ScreenSaverConfigureDialog(nullptr, row.message, row.wParam, 0), row.answer) << row.what;
    }
    EXPECT_EQ(RegisterDialogClasses(Self()), TRUE);
}

struct Choice {
    const char* name;
    LANGID language;
    LANGID picked;
};

class ConfigureTemplateChoice : public testing::TestWithParam<Choice> {};

TEST_P(ConfigureTemplateChoice, MatchesThePrimaryLanguageElseNeutral)
{
    const Choice& c = GetParam();
    LPCDLGTEMPLATEA wanted = TemplateIn(c.picked);
    ASSERT_NE(wanted, nullptr);
    // Equal pointers mean the very same template, not just one with equal content.
    EXPECT_EQ(FindConfigureTemplateFor(Self(), c.language), wanted)
        << "for language 0x" << std::hex << c.language << " wanted the template of 0x" << c.picked;
}

// The low ten bits of a language id are the primary language: 0x040C, 0x080C, 0x0C0C and 0x000C
// all give 0x0C, French, while 0x0409 gives 0x09 and falls back to neutral. The system default is
// 0x0800, whose primary part is 0, so it is neutral too.
INSTANTIATE_TEST_SUITE_P(
    Languages, ConfigureTemplateChoice,
    testing::Values(Choice{"French", 0x040C, kFrench}, Choice{"BelgianFrench", 0x080C, kFrench},
                    Choice{"CanadianFrench", 0x0C0C, kFrench}, Choice{"FrenchNeutralSublanguage", 0x000C, kFrench},
                    Choice{"UsEnglish", 0x0409, kNeutral}, Choice{"German", 0x0407, kNeutral},
                    Choice{"Neutral", kNeutral, kNeutral}, Choice{"SystemDefault", LANG_SYSTEM_DEFAULT, kNeutral}),
    [](const testing::TestParamInfo<Choice>& info) { return info.param.name; });

TEST(ConfigureTemplateChoiceMissing, IsNullInAModuleWithoutTheDialog)
{
    // This module is loaded in each Windows process and the call adds no reference, so there is
    // nothing to release.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(FindConfigureTemplateFor(kernel, kFrench), nullptr);
    EXPECT_EQ(FindConfigureTemplateFor(kernel, kNeutral), nullptr);
}

}  // namespace
