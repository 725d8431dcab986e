// SPDX-License-Identifier: GPL-3.0-or-later
// The change viewer's window: the summary, the kind toggles, the filter, the tree filled as its
// folders open, the diff pane, the actions and the status line.
#include "ui_win32/change_viewer.h"

#include <richedit.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "core/app_state.h"
#include "core/texts.h"
#include "platform/drives.h"
#include "platform/held_entries.h"
#include "platform/settings_store.h"
#include "ui_model/viewer_rules.h"
#include "ui_win32/controls.h"
#include "ui_win32/prompts.h"

namespace kavrel::win32ui {

namespace {

// The one list that owns the viewers. open() adds to it; sweep(), open() and closeAll() take out.
// A viewer whose window has gone can stay here until the next sweep, so whoever walks the list
// checks hwnd() first, as openViewers() does.
std::vector<std::unique_ptr<ChangeViewer>>& viewers() {
    static std::vector<std::unique_ptr<ChangeViewer>> open;
    return open;
}

// Viewers whose windows have gone are deleted from the message loop, never from inside their own
// messages.
void CALLBACK sweep(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    // Erasing the pointer runs the viewer's destructor, which frees its image list and font. A
    // viewer that still has its window stays.
    std::erase_if(viewers(), [](const std::unique_ptr<ChangeViewer>& v) { return v->hwnd() == nullptr; });
}

COLORREF rgb(ui_model::Colour colour) { return RGB(colour.red, colour.green, colour.blue); }

// Empty when the path has no host path, which copyHostPaths() takes as nothing to copy.
std::string hostOf(const std::string& windowsPath) { return platform::hostPath(windowsPath).value_or(std::string()); }

// The images of the tree's rows: one badge per kind (its letter on its colour), the badge of what
// was not compared, a folder and a file.
constexpr int kNotComparedImage = int(kChangeKinds);
// The images before these are the kinds' badges, so a kind's number is its image index, as
// imageOf() returns it. These constants must follow the order in which makeImages() adds the
// images.
constexpr int kFolderImage = kNotComparedImage + 1;
constexpr int kFileImage = kFolderImage + 1;

// A folder's rows are made this many at a time: a TreeView measures every row it holds.
constexpr std::size_t kRowsAtOnce = 1000;

// The row that stands for the rows of a node not made yet has the parameter -2 - node.
LPARAM moreRowOf(int node) { return -2 - node; }
// The inverse of moreRowOf(): the root, -1, has the parameter -1, node 0 has -2 and node 5 has -7.
// As node numbers start at 0, a negative parameter is what tells such a row from an entry's row.
int nodeOfMoreRow(LPARAM parameter) { return int(-2 - parameter); }

// Posted to a viewer that has just been opened: it becomes the active window.
constexpr UINT kMsgActivate = WM_APP + 40;

// Adds the kinds' badges, the "?" badge, the folder and the file, in that order, because rows name
// their image by position. The caller owns the list and destroys it.
HIMAGELIST makeImages(UINT dpi) {
    const int size = ::GetSystemMetricsForDpi(SM_CXSMICON, dpi);
    const HIMAGELIST images = ::ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, kFileImage + 1, 0);
    // The mask colour: ImageList_AddMasked makes its pixels transparent, so the corners outside a
    // badge's rounded square show the tree behind them. A kind painted in exactly this colour
    // would vanish.
    const COLORREF clear = RGB(255, 0, 255);
    const HDC screen = ::GetDC(nullptr);
    const HDC dc = ::CreateCompatibleDC(screen);
    const HFONT font =
        ::CreateFontW(-(size * 3 / 4), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    // One turn more than there are kinds: the last one, with i equal to kChangeKinds, paints the
    // "?" badge that lands at kNotComparedImage.
    for (std::size_t i = 0; i <= kChangeKinds; ++i) {
        const auto kind = static_cast<ChangeKind>(i);
        // Made for the screen and not for the memory DC: a fresh memory DC holds a monochrome
        // bitmap, and a bitmap compatible with it would have no colours.
        const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size, size);
        // Kept to be selected back before the bitmap goes to the image list and is deleted, since
        // a bitmap still selected into a DC can be used for neither.
        const HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
        RECT all{0, 0, size, size};
        const HBRUSH background = ::CreateSolidBrush(clear);
        ::FillRect(dc, &all, background);
        ::DeleteObject(background);
        const HBRUSH fill = ::CreateSolidBrush(rgb(ui_model::kindColour(kind)));
        const HGDIOBJ oldBrush = ::SelectObject(dc, fill);
        // Without a pen there is no outline, and GDI then draws the shape one pixel smaller, which
        // the size + 1 of the next call makes up for.
        const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
        ::RoundRect(dc, 0, 0, size + 1, size + 1, size / 3, size / 3);
        ::SelectObject(dc, oldPen);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(fill);
        const HGDIOBJ oldFont = ::SelectObject(dc, font);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(255, 255, 255));
        // The extra turn has no kind, so its letter is given here and KindLetter is not asked.
        const std::wstring letter = i < kChangeKinds ? wide(KindLetter(kind)) : L"?";
        ::DrawTextW(dc, letter.c_str(), int(letter.size()), &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(dc, oldFont);
        ::SelectObject(dc, oldBitmap);
        ::ImageList_AddMasked(images, bitmap, clear);
        ::DeleteObject(bitmap);
    }
    ::DeleteObject(font);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the attributes alone, so neither name has to
    // exist on the disk. When it gives no icon a stock one is added instead, which keeps the
    // positions after it right. The shell's icon is ours to destroy; the stock icon is shared and
    // is not.
    for (const auto& [name, attributes] :
         {std::pair{L"folder", DWORD(FILE_ATTRIBUTE_DIRECTORY)}, std::pair{L"file", DWORD(FILE_ATTRIBUTE_NORMAL)}}) {
        SHFILEINFOW info{};
        if (::SHGetFileInfoW(name, attributes, &info, sizeof info,
                             SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_SMALLICON) &&
            info.hIcon) {
            ::ImageList_AddIcon(images, info.hIcon);
            ::DestroyIcon(info.hIcon);
        } else {
            ::ImageList_AddIcon(images, ::LoadIconW(nullptr, IDI_APPLICATION));
        }
    }
    return images;
}

// Being called at all means that the face exists. The result 0 ends the enumeration at the first
// match.
int CALLBACK faceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The first fixed-pitch face of these that the system has (a system without them gets what its
// font mapper gives for a fixed pitch).
const std::wstring& fixedFace() {
    // Worked out at the first call and kept for the life of the process, as the enumeration asks
    // the system about one name after another. With none of the names found, the starting value
    // "Courier New" is left for the font mapper to replace.
    static const std::wstring face = [] {
        const HDC dc = ::GetDC(nullptr);
        std::wstring chosen = L"Courier New";
        for (const wchar_t* name :
             {L"Consolas", L"Courier New", L"Lucida Console", L"Liberation Mono", L"DejaVu Sans Mono"}) {
            LOGFONTW wanted{};
            wanted.lfCharSet = DEFAULT_CHARSET;
            ::lstrcpynW(wanted.lfFaceName, name, LF_FACESIZE);
            bool found = false;
            ::EnumFontFamiliesExW(dc, &wanted, faceFound, reinterpret_cast<LPARAM>(&found), 0);
            if (found) {
                chosen = name;
                break;
            }
        }
        ::ReleaseDC(nullptr, dc);
        return chosen;
    }();
    return face;
}

// The diff pane's font: a fixed pitch at 9 points.
HFONT fixedFont(UINT dpi) {
    // A negative height asks for the height of the characters without the internal leading. 9
    // points are 12 pixels at 96 dpi and 18 at 144. The caller owns the font.
    return ::CreateFontW(-::MulDiv(9, int(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                         fixedFace().c_str());
}

// The rich edit control's class, loaded once; nullptr where the system has none.
const wchar_t* richEditClass() {
    // The library is not freed again, because the window class lives in it and every later viewer
    // uses that class. The newer library is tried first, and the class name returned is the one
    // that belongs to the library found.
    static const wchar_t* const name = []() -> const wchar_t* {
        if (::LoadLibraryW(L"Msftedit.dll")) return MSFTEDIT_CLASS;
        if (::LoadLibraryW(L"Riched20.dll")) return RICHEDIT_CLASSW;
        return nullptr;
    }();
    return name;
}

// The width of a control's text in its own font, for place(). Each "&" is left out of the measure,
// as it marks the access key and is not drawn: "&Copy path" is measured as "Copy path".
int textWidth(HWND control, const std::wstring& text) {
    const HDC dc = ::GetDC(control);
    // A DC from GetDC starts with the system font, which would give the wrong width, so the
    // control's own font is selected first and the former one put back before the DC is released.
    const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    std::wstring shownText;
    for (wchar_t c : text)
        if (c != L'&') shownText += c;
    ::GetTextExtentPoint32W(dc, shownText.c_str(), int(shownText.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return size.cx;
}

std::wstring textOf(HWND control) {
    // One character more than the length, for the terminator that GetWindowTextW writes. The text
    // is then cut to the count really copied, since the length asked for beforehand may be larger
    // than that.
    std::wstring text(std::size_t(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(std::size_t(::GetWindowTextW(control, text.data(), int(text.size()))));
    return text;
}

// The outer size of a window for an inner size.
SIZE outerFor(HWND window, int width, int height) {
    // The call moves the edges outwards from an inner area at 0,0, so left and top become negative
    // and the size is the difference of the edges.
    RECT r{0, 0, width, height};
    ::AdjustWindowRectExForDpi(&r, DWORD(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                               DWORD(::GetWindowLongPtrW(window, GWL_EXSTYLE)), dpiOf(window));
    return {r.right - r.left, r.bottom - r.top};
}

// A text for rich text: its UTF-16 units above ASCII and its control characters as \\uN?, the
// characters that rich text reserves escaped.
void appendRich(std::string& out, const std::wstring& text) {
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'{' || c == L'}') {
            out += '\\';
            out += char(c);
        } else if (c == L'\t') {
            out += "\\tab ";
        } else if (c < 0x20 || c > 0x7e) {
            out += "\\u" + std::to_string(int(static_cast<std::int16_t>(c))) + "?";
        } else {
            out += char(c);
        }
    }
}

// The lines of a diff as one rich text: each in its sign's colours, in the face given at 9 points.
std::string diffRichText(const std::vector<DiffLine>& lines, const std::vector<std::string>& texts,
                         const std::wstring& face) {
    // The text is built as plain ASCII, everything else being escaped by appendRich(), so it can
    // be streamed byte by byte whatever the code page.
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern ";
    appendRich(out, face);
    // The lone ";" is entry 0, the automatic colour. The four that follow are therefore 1 the
    // removed text, 2 the added text, 3 the removed background and 4 the added background, the
    // numbers that the lines below use.
    out += ";}}{\\colortbl ;";
    for (ui_model::Colour c :
         {ui_model::kRemovedText, ui_model::kAddedText, ui_model::kRemovedBackground, ui_model::kAddedBackground})
        out += "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) + "\\blue" +
               std::to_string(c.blue) + ";";
    // \\fs counts half points, so 18 is 9 points, the size that fixedFont() gives the pane.
    out += "}\\f0\\fs18 ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes between the lines and not after the last one, so the pane does not end in
        // an empty row.
        if (i > 0) out += "\\par\n";
        // Any sign other than '-' takes the added colours. The background is given both as \\cb
        // and as \\highlight, with the same colour number.
        out += lines[i].sign == '-' ? "\\cf1\\cb3\\highlight3 " : "\\cf2\\cb4\\highlight4 ";
        appendRich(out, wide(texts[i]));
    }
    out += "}";
    return out;
}

}  // namespace

// ---- Opening and closing ----

ChangeViewer* ChangeViewer::open(const std::string& logPath, const ViewerServices& services, std::string& error,
                                 HWND owner) {
    // The log is read before any window is made, so an unreadable one leaves nothing behind but
    // the error. On success the viewer belongs to viewers() and the caller gets a borrowed
    // pointer, good until the viewer's window has closed and the viewer is removed from the list.
    LogReadResult read = ReadLogFile(logPath);
    if (!read.ok) {
        error = read.error;
        return nullptr;
    }
    // Made absolute now, because openInEditor() hands this path on much later, when the current
    // folder may be another one.
    const std::string absolute = platform::fullPath(logPath).value_or(logPath);
    auto viewer = std::make_unique<ChangeViewer>(absolute, std::move(read.contents), services);
    if (!viewer->build(owner)) {
        error = "the window could not be made";
        return nullptr;
    }
    // Taken before the move below, which leaves the unique_ptr empty.
    ChangeViewer* shownViewer = viewer.get();
    std::erase_if(viewers(), [](const std::unique_ptr<ChangeViewer>& v) { return v->hwnd() == nullptr; });
    viewers().push_back(std::move(viewer));
    ::ShowWindow(shownViewer->hwnd(), SW_SHOW);
    ::SetForegroundWindow(shownViewer->hwnd());
    ::SetFocus(shownViewer->item(kTree));
    // Opened from a message box's answer, the viewer would lose the activation to the box's owner as
    // the box goes: it takes it again once the thread's loop has the messages of that.
    ::PostMessageW(shownViewer->hwnd(), kMsgActivate, 0, 0);
    return shownViewer;
}

// A list of its own, so a caller can close windows while walking it without disturbing viewers().
// The pointers are borrowed.
std::vector<ChangeViewer*> ChangeViewer::openViewers() {
    std::vector<ChangeViewer*> out;
    for (const auto& viewer : viewers())
        if (viewer->hwnd()) out.push_back(viewer.get());
    return out;
}

// The windows go first, while their objects still exist to receive the last messages; then the
// objects are deleted. A sweep still pending from destroyed() simply finds nothing left to erase.
void ChangeViewer::closeAll() {
    for (ChangeViewer* viewer : openViewers()) ::DestroyWindow(viewer->hwnd());
    viewers().clear();
}

// Makes no window: that is build(), which can fail and say so. The log moves into the tree, and
// showCurrent() reads the watched files back through m_tree.log(). The view is made from m_tree
// and m_filter, so both have to be there before it.
ChangeViewer::ChangeViewer(const std::string& logPath, LogContents log, const ViewerServices& services)
    : m_logPath(logPath),
      m_tree(std::move(log)),
      m_services(services),
      m_view(std::make_unique<ChangeView>(m_tree, m_filter)) {}

// The window goes first, as its tree and pane still draw with the image list and the font. Neither
// control frees what it was given, so both are freed here.
ChangeViewer::~ChangeViewer() {
    if (m_hwnd) ::DestroyWindow(m_hwnd);
    if (m_images) ::ImageList_Destroy(m_images);
    if (m_fixed) ::DeleteObject(m_fixed);
}

// Stores the inner size last noted by build() or WM_SIZE, then asks for a sweep. The timer belongs
// to no window, so its callback runs from the message loop once this message is done with;
// deleting the viewer here would pull the object from under its own handler.
void ChangeViewer::destroyed() {
    // A size that cannot be kept is not worth a message: the next viewer opens at its default.
    if (m_services.store && m_keptWidth > 0 && m_keptHeight > 0)
        (void)m_services.store->setValue(ui_model::kWindowSizeSection, ui_model::kViewerSizeKey,
                                         ui_model::sizeText({m_keptWidth, m_keptHeight}));
    ::SetTimer(nullptr, 0, 0, &sweep);
}

// ---- Building ----

bool ChangeViewer::build(HWND owner) {
    const UINT dpi = dpiOf(owner);
    const double scale = dpi / 96.0;
    // The default opening size is given for 96 dpi and scaled to the owner's. A kept size that
    // keptViewerSize accepts replaces it as it stands, in pixels.
    ui_model::Size size{int(std::lround(ui_model::kViewerOpening.width * scale)),
                        int(std::lround(ui_model::kViewerOpening.height * scale))};
    if (m_services.store) {
        if (const auto kept = ui_model::keptViewerSize(
                m_services.store->value(ui_model::kWindowSizeSection, ui_model::kViewerSizeKey)))
            size = *kept;
    }
    // The size is handed over in twips, 1440 to the inch: 960 pixels are 14400 twips at 96 dpi and
    // 9600 at 144.
    if (!create(wide(ui_model::viewerTitle(m_logPath)), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, owner,
                size.width * 1440.0 / dpi, size.height * 1440.0 / dpi))
        return false;
    // The inner area exactly as kept, whatever frame the system or a window manager puts around it.
    for (int pass = 0; pass < 2; ++pass) {
        RECT client{}, outer{};
        ::GetClientRect(m_hwnd, &client);
        ::GetWindowRect(m_hwnd, &outer);
        // What the inner area lacks is added to the outer size: with 900 wanted and 884 there, the
        // window grows by 16. A second pass corrects what the first left over, and the loop ends
        // early when the size fits.
        const int dw = size.width - client.right, dh = size.height - client.bottom;
        if (dw == 0 && dh == 0) break;
        ::SetWindowPos(m_hwnd, nullptr, 0, 0, outer.right - outer.left + dw, outer.bottom - outer.top + dh,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    centre();

    // The controls are made without a place, which place() gives them further down. The order of
    // the add() calls matters all the same: Tab goes through the controls in the order they were
    // made.
    const TwipsRect none{};
    add(WC_STATICW, wide(SummaryLine(m_tree)), SS_LEFT | SS_NOPREFIX, kSummary, none);
    // All kinds start ticked. BM_SETCHECK sends no BN_CLICKED, so ticking them here does not run
    // applyFilter() on a window half built.
    for (std::size_t i = 0; i < kChangeKinds; ++i) {
        const auto kind = static_cast<ChangeKind>(i);
        // The kind's letter is the toggle's access key, and its text is in the kind's colour.
        const std::string text =
            "&" + std::string(KindLetter(kind)) + "  " + ui_model::kindToggleText(kind, m_tree.totals().kinds[i]);
        const HWND toggle = add(WC_BUTTONW, wide(text), WS_TABSTOP | BS_AUTOCHECKBOX, kFirstKind + int(i), none);
        ::SendMessageW(toggle, BM_SETCHECK, BST_CHECKED, 0);
        addTip(m_hwnd, toggle, L"Show the entries of this kind");
    }
    add(WC_STATICW, L"Filter (Ctrl+F):", SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, kFilterLabel, none);
    const HWND filterField = add(WC_EDITW, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kFilter, none);
    ::SendMessageW(filterField, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Filter by path"));
    add(WC_BUTTONW, wide(ui_model::notComparedToggleText(m_tree.totals().notCompared)), WS_TABSTOP | BS_AUTOCHECKBOX,
        kOnlyNotCompared, none);

    // The tree is made empty and refill() gives it its rows. TVS_INFOTIP is what brings the
    // TVN_GETINFOTIPW that notify() answers with an entry's full tip.
    const HWND treeView =
        add(WC_TREEVIEWW, L"",
            WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_INFOTIP,
            kTree, none);
    m_images = makeImages(dpi);
    TreeView_SetImageList(treeView, m_images, TVSIL_NORMAL);

    const DWORD paneStyle = WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                            ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_NOHIDESEL;
    HWND pane = nullptr;
    // A plain edit control stands in when the rich one cannot be loaded or made. m_rich remembers
    // which it is, as showText() and showDiff() send rich edit messages to the rich one alone.
    if (const wchar_t* rich = richEditClass()) {
        pane = add(rich, L"", paneStyle, kDiff, none);
        m_rich = pane != nullptr;
    }
    if (!pane) pane = add(WC_EDITW, L"", paneStyle, kDiff, none);
    m_fixed = fixedFont(dpi);
    ::SendMessageW(pane, WM_SETFONT, reinterpret_cast<WPARAM>(m_fixed), FALSE);
    if (m_rich) ::SendMessageW(pane, EM_SETTARGETDEVICE, 0, 1);  // no wrapping: one row per line

    add(WC_BUTTONW, L"&Copy path", WS_TABSTOP | BS_PUSHBUTTON, kCopyHost, none);
    add(WC_BUTTONW, L"Copy &Windows path", WS_TABSTOP | BS_PUSHBUTTON, kCopyWindows, none);
    add(WC_BUTTONW, L"Open &folder", WS_TABSTOP | BS_PUSHBUTTON, kOpenFolder, none);
    const HWND undo = add(WC_BUTTONW, L"&Undo...", WS_TABSTOP | BS_PUSHBUTTON, kUndo, none);
    ::EnableWindow(undo, FALSE);
    add(WC_BUTTONW, L"Open in &editor", WS_TABSTOP | BS_PUSHBUTTON, kEditor, none);
    add(WC_BUTTONW, L"Close", WS_TABSTOP | BS_PUSHBUTTON, kClose, none);
    add(STATUSCLASSNAMEW, L"", 0, kStatus, none);

    addTip(m_hwnd, item(kCopyHost), L"Copy the host paths of the selected entries");
    addTip(m_hwnd, item(kCopyWindows), L"Copy the paths of the selected entries as the log writes them");
    addTip(m_hwnd, item(kOpenFolder), L"Open the folder that holds the entry in Explorer");
    addTip(m_hwnd, item(kEditor), L"Open the log file in the editor (Options/Editor)");

    // The same subclass on the tree, the fields and the buttons lets Ctrl+F work wherever the
    // focus is. The id 3 must be the one that keys() removes at WM_NCDESTROY. The Undo button is
    // left out: disabled, it gets no keys.
    for (int id : {kTree, kFilter, kDiff, kOnlyNotCompared, kCopyHost, kCopyWindows, kOpenFolder, kEditor, kClose})
        ::SetWindowSubclass(item(id), keys, 3, reinterpret_cast<DWORD_PTR>(this));
    for (std::size_t i = 0; i < kChangeKinds; ++i)
        ::SetWindowSubclass(item(kFirstKind + int(i)), keys, 3, reinterpret_cast<DWORD_PTR>(this));

    RECT client{};
    ::GetClientRect(m_hwnd, &client);
    // Noted here as well as in WM_SIZE, so a window closed without being resized still has a size
    // to keep.
    m_keptWidth = client.right;
    m_keptHeight = client.bottom;
    // A disabled button takes no pointer: its tip is the window's, over the button's place, and the
    // window hands its pointer moves to the tip (a subclass would hide the window from Window::of).
    std::string why;
    // When held entries are not available, why keeps what heldEntriesAvailable wrote as the
    // reason; otherwise the tip names the command to use.
    if (platform::heldEntriesAvailable(&why)) why = "Taking a setup back is done by kavrel-cli undo.";
    std::wstring reason = wide(why);
    m_tips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                               0, 0, m_hwnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(m_tips, TTM_SETMAXTIPWIDTH, 0, 400);
    // The tool is known by the pair of window and uId. place() uses the same pair to move its
    // rectangle, which is still empty here.
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = m_hwnd;
    info.uId = kUndo;
    info.lpszText = reason.data();
    ::SendMessageW(m_tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    place();

    // The controls and their places have to exist by now. With no former entry, -1 is passed and
    // currentAfterFilter picks the one to start on; a negative answer means that there is no entry
    // to show.
    refill();
    const int first = ui_model::currentAfterFilter(*m_view, -1);
    if (first >= 0) {
        // While m_filling is set, TVN_SELCHANGEDW does not fill the lower pane, so the entry is
        // shown once, by the call after it.
        m_filling = true;
        setCurrent(first);
        m_filling = false;
        showCurrent();
    } else {
        showText(ui_model::kNothingLogged);
    }
    return true;
}

// Lays out from both ends: the summary, toggles and filter go down from the top, the status bar
// and buttons up from the bottom, and the tree and the lower pane share what is between. Every
// size passes through px(), written for 96 dpi: 7 gives 11 pixels at 144 dpi.
void ChangeViewer::place() {
    if (!m_hwnd) return;
    RECT client{};
    ::GetClientRect(m_hwnd, &client);
    const int width = client.right, height = client.bottom;
    const double scale = dpiOf(m_hwnd) / 96.0;
    auto px = [scale](double value) { return int(std::lround(value * scale)); };
    const int margin = px(7), gap = px(4), row = px(21), buttonHeight = px(23);
    // In a very small window the rest left for a control can come out below zero; it then gets the
    // size 0.
    auto move = [this](int id, int x, int y, int w, int h) {
        ::MoveWindow(item(id), x, y, std::max(w, 0), std::max(h, 0), TRUE);
    };

    int y = margin;
    move(kSummary, margin, y, width - 2 * margin, px(28));
    y += px(28) + gap;
    // The kind toggles in a row, continued on the next where the window is too narrow for them.
    int x = margin;
    for (std::size_t i = 0; i < kChangeKinds; ++i) {
        const int id = kFirstKind + int(i);
        const int w = textWidth(item(id), textOf(item(id))) + px(24);
        // The test x > margin keeps the first toggle of a row where it is even if it is wider than
        // the window; without it such a toggle would leave an empty row above it.
        if (x > margin && x + w > width - margin) {
            x = margin;
            y += row;
        }
        move(id, x, y, w, row);
        x += w + px(8);
    }
    y += row + gap;
    const int labelWidth = textWidth(item(kFilterLabel), textOf(item(kFilterLabel))) + px(4);
    // The filter field takes what the label on its left and this check box on its right leave. The
    // 24 pixels added to the text are for the box itself and the space around it.
    const int onlyWidth = textWidth(item(kOnlyNotCompared), textOf(item(kOnlyNotCompared))) + px(24);
    move(kFilterLabel, margin, y, labelWidth, row);
    move(kFilter, margin + labelWidth, y, width - 2 * margin - labelWidth - onlyWidth - px(8), row);
    move(kOnlyNotCompared, width - margin - onlyWidth, y, onlyWidth, row);
    y += row + gap + px(2);

    // A status bar places itself along the bottom when it gets WM_SIZE, whatever the parameters,
    // so it is told first and its height is measured afterwards.
    const HWND status = item(kStatus);
    ::SendMessageW(status, WM_SIZE, 0, 0);
    RECT bar{};
    ::GetWindowRect(status, &bar);
    const int statusHeight = bar.bottom - bar.top;
    const int buttonsTop = height - statusHeight - margin - buttonHeight;
    auto buttonWidth = [&](int id) { return std::max(textWidth(item(id), textOf(item(id))) + px(20), px(75)); };
    x = margin;
    for (int id : {kCopyHost, kCopyWindows, kOpenFolder, kUndo}) {
        const int w = buttonWidth(id);
        move(id, x, buttonsTop, w, buttonHeight);
        x += w + px(6);
    }
    x = width - margin;
    // Placed from the right edge inwards, so Close comes first and ends up outermost, with the
    // editor button to its left.
    for (int id : {kClose, kEditor}) {
        const int w = buttonWidth(id);
        x -= w;
        move(id, x, buttonsTop, w, buttonHeight);
        x -= px(6);
    }

    // Three fifths go to the tree and the rest, less the gap, to the lower pane: of 500 pixels at
    // 96 dpi the tree gets 300 and the pane 196.
    const int area = std::max(buttonsTop - gap - y, 0);
    const int treeHeight = area * 3 / 5;
    move(kTree, margin, y, width - 2 * margin, treeHeight);
    move(kDiff, margin, y + treeHeight + gap, width - 2 * margin, area - treeHeight - gap);

    // What the controls left where they stood before is drawn over.
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
    // The tip's rectangle has to follow the button, in the window's own coordinates. A WM_SIZE
    // that comes while build() is still at work finds no tip window yet and skips this.
    if (m_tips) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = m_hwnd;
        tool.uId = kUndo;
        ::GetWindowRect(item(kUndo), &tool.rect);
        ::MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&tool.rect), 2);
        ::SendMessageW(m_tips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// ---- The tree ----

int ChangeViewer::imageOf(int node) const {
    // The first that applies wins: an entry with a kind shows that badge even if something in it
    // was not compared, and the plain folder and file are for entries with neither.
    const ChangeTree::Node& entry = m_tree.node(node);
    if (entry.kind != ChangeKind::None) return int(entry.kind);
    if (entry.hasNotCompared) return kNotComparedImage;
    return entry.folder ? kFolderImage : kFileImage;
}

// Built anew whenever the tree asks for a row's text, so nothing has to be rewritten when the
// counts change. The counts in brackets come from the view and follow the filter.
std::wstring ChangeViewer::rowText(int node) const {
    const ChangeTree::Node& entry = m_tree.node(node);
    std::string text = entry.name;
    if (const std::string kind = ui_model::kindText(entry); !kind.empty()) text += "  - " + kind;
    if (const std::string below = CountsText(m_view->below(node)); !below.empty()) text += "  (" + below + ")";
    return wide(text);
}

// nullptr for the root (-1), for a number out of range and for an entry whose row has not been
// made yet. Callers use the last case to tell whether a row exists.
HTREEITEM ChangeViewer::itemOf(int node) const {
    if (node < 0 || std::size_t(node) >= m_items.size()) return nullptr;
    return m_items[std::size_t(node)];
}

bool ChangeViewer::isOpen(int node) const {
    const HTREEITEM row = itemOf(node);
    return row && (TreeView_GetItemState(item(kTree), row, TVIS_EXPANDED) & TVIS_EXPANDED);
}

// Makes the first rows below a node, once per refill(); later calls do nothing. The lists used
// here have one place more than there are nodes, and node + 1 is the index, so that the root, -1,
// has place 0.
void ChangeViewer::fill(int node) {
    const std::size_t at = std::size_t(node + 1);
    // A node without a row of its own cannot hold others. It is left unmarked, so a later call can
    // still fill it.
    if (m_filled[at] || (node >= 0 && !itemOf(node))) return;
    m_filled[at] = 1;
    insertRows(node, kRowsAtOnce);
}

// Adds the next count rows after those already made. The waiting row is deleted first, since new
// rows go to the end and would otherwise land behind it; it is put back if rows are still left.
void ChangeViewer::insertRows(int node, std::size_t count) {
    const std::size_t at = std::size_t(node + 1);
    const HWND treeView = item(kTree);
    const HTREEITEM parent = node < 0 ? TVI_ROOT : itemOf(node);
    if (m_more[at]) {
        TreeView_DeleteItem(treeView, m_more[at]);
        m_more[at] = nullptr;
    }
    const auto children = m_view->children(node);
    // With 2500 children and 1000 rows at a time, end is 1000, then 2000, then 2500, and after the
    // third call no waiting row is needed.
    const std::size_t end = std::min(children.size(), m_inserted[at] + count);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    // The tree asks for the text through TVN_GETDISPINFOW when it needs it. This also keeps the
    // waiting row's count right, as moreRowText() works it out at that moment.
    insert.item.pszText = LPSTR_TEXTCALLBACKW;
    for (std::size_t i = m_inserted[at]; i < end; ++i) {
        const int child = children[i];
        // Gives the row its expand button although no rows exist below it yet; they are made when
        // it opens, in TVN_ITEMEXPANDINGW.
        insert.item.cChildren = m_view->children(child).empty() ? 0 : 1;
        insert.item.iImage = insert.item.iSelectedImage = imageOf(child);
        insert.item.lParam = child;
        m_items[std::size_t(child)] = TreeView_InsertItem(treeView, &insert);
    }
    m_inserted[at] = end;
    if (end < children.size()) {
        // The rest waits behind a row of its own.
        insert.item.cChildren = 0;
        insert.item.iImage = insert.item.iSelectedImage = kFileImage;
        insert.item.lParam = moreRowOf(node);
        m_more[at] = TreeView_InsertItem(treeView, &insert);
    }
}

void ChangeViewer::showMore(int node) {
    const std::size_t at = std::size_t(node + 1);
    if (!m_more[at]) return;
    // Read before insertRows() moves it on: it is the index of the first child that had no row
    // until now.
    const std::size_t first = m_inserted[at];
    insertRows(node, kRowsAtOnce);
    // The first of the rows that came is current, where the row that stood for them was.
    if (first < m_view->children(node).size()) setCurrent(m_view->children(node)[first]);
}

// The node whose remaining rows this row stands for. -1 is a valid answer, the root, so -2 means
// that it is not such a row, and callers test for >= -1.
int ChangeViewer::moreRowAt(HTREEITEM row) const {
    if (!row) return -2;
    TVITEMW entry{};
    entry.mask = TVIF_PARAM | TVIF_HANDLE;
    entry.hItem = row;
    if (!TreeView_GetItem(item(kTree), &entry) || entry.lParam >= 0) return -2;
    return nodeOfMoreRow(entry.lParam);
}

std::wstring ChangeViewer::moreRowText(int node) const {
    const std::size_t at = std::size_t(node + 1);
    // With 2500 children and 1000 rows made, the text says 1500 more and offers the next 1000;
    // after the third thousand has begun, nothing is left and the row is gone.
    const std::size_t rest = m_view->children(node).size() - m_inserted[at];
    return wide("... " + std::to_string(rest) + " more (Enter or a double-click shows the next " +
                std::to_string(std::min(rest, kRowsAtOnce)) + ")");
}

// Builds the rows again from m_view, which must already be the new one. Painting is off meanwhile,
// and m_filling keeps the selection changes of the emptied tree from reaching the lower pane. It
// leaves no entry chosen by itself: build() and applyFilter() do that next.
void ChangeViewer::refill() {
    const HWND treeView = item(kTree);
    m_filling = true;
    ::SendMessageW(treeView, WM_SETREDRAW, FALSE, 0);
    TreeView_DeleteAllItems(treeView);
    // The old row handles died with the rows, so all that is kept per node starts afresh, the
    // marks and the anchor for Shift included.
    m_items.assign(m_tree.nodes().size(), nullptr);
    m_marked.assign(m_tree.nodes().size(), 0);
    m_anchor = nullptr;
    m_filled.assign(m_tree.nodes().size() + 1, 0);
    m_inserted.assign(m_tree.nodes().size() + 1, 0);
    m_more.assign(m_tree.nodes().size() + 1, nullptr);
    fill(-1);
    // The drives and the folders in them open; deeper ones closed, unless the look opens them all.
    const bool all = ui_model::expandsAll(m_filter, *m_view);
    // Level by level from the top, so a node's row exists before the rows below it are made. A
    // child beyond the first thousand has no row yet and is passed over, with all that is below
    // it.
    std::deque<int> open(m_view->children(-1).begin(), m_view->children(-1).end());
    while (!open.empty()) {
        const int node = open.front();
        open.pop_front();
        if (!itemOf(node) || !ui_model::openByDefault(m_tree, *m_view, node, all)) continue;
        // Before the expansion, because a row without child rows has nothing to open.
        fill(node);
        TreeView_Expand(treeView, itemOf(node), TVE_EXPAND);
        for (int child : m_view->children(node)) open.push_back(child);
    }
    ::SendMessageW(treeView, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(treeView, nullptr, TRUE);
    m_filling = false;
}

// The number of the current entry, or -1 when there is none or when the current row is one that
// stands for further rows, which has a negative parameter.
int ChangeViewer::currentNode() const {
    const HWND treeView = item(kTree);
    const HTREEITEM row = TreeView_GetSelection(treeView);
    if (!row) return -1;
    TVITEMW entry{};
    entry.mask = TVIF_PARAM | TVIF_HANDLE;
    entry.hItem = row;
    if (!TreeView_GetItem(treeView, &entry) || entry.lParam < 0) return -1;
    return int(entry.lParam);
}

// Makes an entry current even if its row does not exist yet. False when the filter hides it or its
// row cannot be selected.
bool ChangeViewer::setCurrent(int node) {
    if (node < 0 || !m_view->shown(node)) return false;
    std::vector<int> above;
    // Collected from the entry upwards and walked backwards below, because a folder's rows can be
    // made only once the folder has its own row.
    for (int n = m_tree.node(node).parent; n >= 0; n = m_tree.node(n).parent) above.push_back(n);
    above.push_back(-1);
    // Each folder on the way with its rows made up to the one on the way.
    for (auto at = above.rbegin(); at != above.rend(); ++at) {
        fill(*at);
        const int next = at + 1 == above.rend() ? node : *(at + 1);
        const std::size_t need = std::size_t(m_view->row(next)) + 1;
        const std::size_t done = m_inserted[std::size_t(*at + 1)];
        // Rounded up to whole thousands. For a child at row 2350 with 1000 rows made, 1351 are
        // missing, so 2000 more are asked for; insertRows() stops at the last child.
        if (done < need) insertRows(*at, (need - done + kRowsAtOnce - 1) / kRowsAtOnce * kRowsAtOnce);
    }
    const HTREEITEM row = itemOf(node);
    // Selecting a row inside closed folders also opens them.
    return row && TreeView_SelectItem(item(kTree), row);
}

// The marked entries and the current one, in ascending node order and without duplicates; the copy
// actions work on these.
std::vector<int> ChangeViewer::selectedNodes() const {
    std::vector<int> nodes;
    for (std::size_t n = 0; n < m_marked.size(); ++n)
        if (m_marked[n]) nodes.push_back(int(n));
    const int current = currentNode();
    // The current entry belongs to the selection even when it is not marked, as after a plain
    // click. lower_bound puts it where it keeps the numbers sorted.
    if (current >= 0 && !(std::size_t(current) < m_marked.size() && m_marked[std::size_t(current)]))
        nodes.insert(std::lower_bound(nodes.begin(), nodes.end(), current), current);
    return nodes;
}

void ChangeViewer::unmarkAll() {
    // Leaves early when nothing is marked, which spares a repaint of the tree at every plain click
    // or arrow key.
    if (std::find(m_marked.begin(), m_marked.end(), 1) == m_marked.end()) return;
    m_marked.assign(m_tree.nodes().size(), 0);
    ::InvalidateRect(item(kTree), nullptr, FALSE);
}

void ChangeViewer::markRange(HTREEITEM from, HTREEITEM to) {
    // The shown rows from one to the other, in whichever order they stand.
    const HWND treeView = item(kTree);
    // The range replaces the former marks; it is not added to them.
    m_marked.assign(m_tree.nodes().size(), 0);
    bool inside = false;
    // Without a starting row the range is the one row alone.
    if (!from) from = to;
    for (HTREEITEM at = TreeView_GetRoot(treeView); at; at = TreeView_GetNextVisible(treeView, at)) {
        const bool end = at == from || at == to;
        if (end || inside) {
            TVITEMW entry{};
            entry.mask = TVIF_PARAM | TVIF_HANDLE;
            entry.hItem = at;
            // A row that stands for further rows is no entry and is not marked, though the range
            // goes on past it.
            if (TreeView_GetItem(treeView, &entry) && entry.lParam >= 0) m_marked[std::size_t(entry.lParam)] = 1;
        }
        // The first end met switches inside on and the second ends the walk; when both ends are
        // the same row, one meeting is enough.
        if (end && (inside || from == to)) break;
        if (end) inside = true;
    }
    ::InvalidateRect(treeView, nullptr, FALSE);
}

// True when the press has been dealt with here, and keys() then keeps it from the tree; false
// leaves it to the tree's own handling. The tree knows a single selected row, so the marks of a
// multiple selection are kept in m_marked.
bool ChangeViewer::pointerPressed(WPARAM keys, LPARAM at) {
    const HWND treeView = item(kTree);
    TVHITTESTINFO hit{};
    hit.pt = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    const HTREEITEM row = TreeView_HitTest(treeView, &hit);
    // A press on the expand button, the lines or the empty area is the tree's own business.
    if (!row || !(hit.flags & TVHT_ONITEM)) return false;
    const HTREEITEM current = TreeView_GetSelection(treeView);
    if (keys & MK_SHIFT) {
        // The anchor stays as it is, so a further Shift press stretches or shrinks the range from
        // the same row.
        markRange(m_anchor ? m_anchor : current, row);
    } else if (keys & MK_CONTROL) {
        // The current entry joins the selection, and the one pressed comes in (and is current) or,
        // when it was in, goes out.
        auto nodeAt = [treeView](HTREEITEM each) {
            TVITEMW entry{};
            entry.mask = TVIF_PARAM | TVIF_HANDLE;
            entry.hItem = each;
            return each && TreeView_GetItem(treeView, &entry) ? int(entry.lParam) : -1;
        };
        const int was = nodeAt(current), pressed = nodeAt(row);
        // Until now the current entry may have been selected without a mark. It is marked here so
        // that it stays in the selection when another row becomes current.
        if (was >= 0) m_marked[std::size_t(was)] = 1;
        m_anchor = row;
        ::InvalidateRect(treeView, nullptr, FALSE);
        // Nothing more to do for a row that is no entry, or for the current one, which has just
        // been marked.
        if (pressed < 0 || row == current) return true;
        if (m_marked[std::size_t(pressed)]) {
            m_marked[std::size_t(pressed)] = 0;
            return true;
        }
        m_marked[std::size_t(pressed)] = 1;
    } else {
        // A plain press starts a new selection at this row, and the tree then moves its own
        // selection there.
        unmarkAll();
        m_anchor = row;
        return false;
    }
    ::SetFocus(treeView);
    // The tree does not see this press, so the focus and the current row are set here. The change
    // comes back as TVN_SELCHANGEDW and shows the entry below.
    TreeView_SelectItem(treeView, row);
    return true;
}

void ChangeViewer::applyFilter() {
    // Read afresh from all the controls at each change, so the filter needs no bookkeeping of
    // which of them was touched.
    ChangeFilter filter;
    for (std::size_t i = 0; i < kChangeKinds; ++i)
        filter.kinds[i] = ::SendMessageW(item(kFirstKind + int(i)), BM_GETCHECK, 0, 0) == BST_CHECKED;
    filter.text = narrow(textOf(item(kFilter)));
    filter.onlyNotCompared = ::SendMessageW(item(kOnlyNotCompared), BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Asked before refill() empties the tree, after which the current entry would be lost.
    const int current = currentNode();
    m_filter = filter;
    // Made after m_filter is set, and before refill(), which takes the shown children from it.
    m_view = std::make_unique<ChangeView>(m_tree, m_filter);
    refill();
    // The current entry stays current while it is shown; else the first entry is.
    const int next = ui_model::currentAfterFilter(*m_view, current);
    // With no row left, the lower pane says so and the status line is cleared, so nothing of the
    // former entry stays on view.
    if (next < 0) {
        showText(ui_model::kNothingMatches);
        setStatus("");
        return;
    }
    m_filling = true;
    setCurrent(next);
    m_filling = false;
    showCurrent();
}

void ChangeViewer::enter() {
    if (const int parent = moreRowAt(TreeView_GetSelection(item(kTree))); parent >= -1) {
        showMore(parent);
        return;
    }
    const int node = currentNode();
    switch (ui_model::enterAction(m_tree, *m_view, node)) {
    case ui_model::EnterAction::OpenOrClose:
        // The rows must be there before the toggle, as a row without any below it would not open.
        // For one already filled this does nothing.
        fill(node);
        TreeView_Expand(item(kTree), itemOf(node), TVE_TOGGLE);
        break;
    case ui_model::EnterAction::ToDiff: ::SetFocus(item(kDiff)); break;
    case ui_model::EnterAction::None: break;
    }
}

void ChangeViewer::focusFilter() {
    const HWND field = item(kFilter);
    ::SetFocus(field);
    ::SendMessageW(field, EM_SETSEL, 0, -1);
}

// ---- The lower pane and the status line ----

void ChangeViewer::setStatus(const std::string& text) { ::SetWindowTextW(item(kStatus), wide(text).c_str()); }

// Shows plain text in either kind of pane. showDiff() also ends here when the pane is no rich edit
// control.
void ChangeViewer::showText(const std::string& text) {
    const HWND pane = item(kDiff);
    ::SetWindowTextW(pane, shown(text).c_str());
    // A diff shown before may have left its colours on the text.
    if (m_rich) {
        // Back to the pane's own colours.
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_COLOR | CFM_BACKCOLOR;
        format.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
        ::SendMessageW(pane, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    }
}

// The lines are compared when the entry is shown, not when the log is opened, so a long log costs
// nothing for files nobody looks at.
void ChangeViewer::showDiff(const LogContents::WatchedFile& file) {
    const std::vector<DiffLine> lines = DiffOf(file);
    const std::vector<std::string> texts = ui_model::diffTexts(lines);
    const HWND pane = item(kDiff);
    if (!m_rich) {
        std::string all;
        for (std::size_t i = 0; i < texts.size(); ++i) all += (i > 0 ? "\n" : "") + texts[i];
        showText(all);
        return;
    }
    // The lines in their colours, handed over as one rich text.
    std::string rich = diffRichText(lines, texts, fixedFace());
    EDITSTREAM stream{};
    // The callback gets the string's address as its cookie. EM_STREAMIN returns after the whole
    // text is read, so the local string lives long enough.
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&rich);
    stream.pfnCallback = [](DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) -> DWORD {
        auto* rest = reinterpret_cast<std::string*>(cookie);
        // Hands over at most what was asked for and cuts it off the front. Once the string is
        // empty the count is 0, which ends the stream.
        const std::size_t n = std::min(rest->size(), std::size_t(wanted));
        std::copy_n(rest->data(), n, buffer);
        rest->erase(0, n);
        *given = LONG(n);
        return 0;
    };
    ::SendMessageW(pane, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(pane, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    // Puts the caret at the start, so the diff is shown from its first line.
    CHARRANGE start{0, 0};
    ::SendMessageW(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
    ::SendMessageW(pane, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(pane, nullptr, TRUE);
}

void ChangeViewer::showCurrent() {
    const int node = currentNode();
    // On a row that stands for further rows, the pane and the status line keep what they show.
    if (node < 0) return;
    const ChangeTree::Node& entry = m_tree.node(node);
    const std::string host = hostOf(entry.path);
    setStatus(ui_model::statusText(entry, host));
    // An entry that is no watched file has a negative index here and gets a description; a watched
    // one gets its diff.
    if (entry.watched < 0)
        showText(ui_model::entryText(entry, host, m_view->below(node)));
    else
        showDiff(m_tree.log().watched[std::size_t(entry.watched)]);
}

// ---- The actions ----

bool ChangeViewer::copy(const std::vector<std::string>& lines) {
    std::wstring text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += L"\r\n";
        text += wide(line);
    }
    bool opened = false;
    // Another program may hold the clipboard for a moment, so it is tried up to ten times, 20 ms
    // apart, about a fifth of a second in all.
    for (int attempt = 0; attempt < 10 && !(opened = ::OpenClipboard(m_hwnd)); ++attempt) ::Sleep(20);
    if (!opened) return false;
    bool done = false;
    if (::EmptyClipboard()) {
        // The terminating null is part of the CF_UNICODETEXT format, hence the one character more.
        const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* to = ::GlobalLock(memory)) {
                std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(to));
                ::GlobalUnlock(memory);
                done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
            }
            // Once SetClipboardData has succeeded, the memory belongs to the system and must not
            // be freed here; in every other case it is still ours.
            if (!done) ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
    return done;
}

void ChangeViewer::copyHostPaths() {
    std::vector<std::string> paths;
    // Entries without a host path are left out, and the count that the status line gives is that
    // of the paths really copied. With none left, the clipboard stays untouched.
    for (int node : selectedNodes())
        if (const std::string host = hostOf(m_tree.node(node).path); !host.empty()) paths.push_back(host);
    if (!paths.empty() && copy(paths)) setStatus(ui_model::copiedText(paths.size()));
}

void ChangeViewer::copyWindowsPaths() {
    std::vector<std::string> paths;
    for (int node : selectedNodes()) paths.push_back(m_tree.node(node).path);
    if (!paths.empty() && copy(paths)) setStatus(ui_model::copiedText(paths.size()));
}

// Works on the current entry alone, not on the marked ones.
void ChangeViewer::openContainingFolder() {
    const int node = currentNode();
    if (node < 0) return;
    const std::string folder = ui_model::containingFolder(m_tree, node);
    if (!m_services.processes.startWithArgument(kFolderOpener, folder))
        m_services.prompts.message(ui_model::unableToOpenFolder(folder, kFolderOpener), "", Buttons::Ok, Icon::Warning);
}

void ChangeViewer::openInEditor() {
    if (!m_services.processes.startWithArgument(m_services.editor, m_logPath))
        m_services.prompts.message(texts::UnableToStart(m_services.editor), "", Buttons::Ok, Icon::Warning);
}

// ---- Messages ----

LRESULT CALLBACK ChangeViewer::keys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<ChangeViewer*>(data);
    const bool tree = hwnd == self->item(kTree);
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    switch (message) {
    case WM_GETDLGCODE: {
        // The message is null when the dialog code is asked for in general and not for a
        // particular key, so it is tested before use.
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // Enter is the tree's own; in the diff pane Tab, Enter and Esc are the window's.
        if (tree && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
            return DLGC_WANTALLKEYS | ::DefSubclassProc(hwnd, message, wParam, lParam);
        if (hwnd == self->item(kDiff))
            return ::DefSubclassProc(hwnd, message, wParam, lParam) &
                   ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
        break;
    }
    // A press that pointerPressed() has dealt with stops here, or the tree would make its own
    // selection on top of it.
    case WM_LBUTTONDOWN:
        if (tree && self->pointerPressed(wParam, lParam)) return 0;
        break;
    case WM_KEYDOWN:
        if (wParam == 'F' && control) {
            self->focusFilter();
            return 0;
        }
        if (tree && wParam == VK_RETURN) {
            self->enter();
            return 0;
        }
        if (tree && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_HOME || wParam == VK_END ||
                     wParam == VK_PRIOR || wParam == VK_NEXT)) {
            // With Shift the rows from the anchor to the new current one are selected; without, the
            // current one alone, and it is the new anchor.
            const HTREEITEM from = TreeView_GetSelection(hwnd);
            // The tree moves first, since the new current row is needed for the range. Where there
            // was no anchor, the row left behind becomes it.
            const LRESULT done = ::DefSubclassProc(hwnd, message, wParam, lParam);
            if (::GetKeyState(VK_SHIFT) < 0) {
                if (!self->m_anchor) self->m_anchor = from;
                self->markRange(self->m_anchor, TreeView_GetSelection(hwnd));
            } else {
                self->unmarkAll();
                self->m_anchor = TreeView_GetSelection(hwnd);
            }
            return done;
        }
        break;
    case WM_CHAR:
        // The characters of Ctrl+F and of Enter in the tree, which would only beep.
        if (wParam == 0x06 || (tree && wParam == L'\r')) return 0;
        break;
    case WM_NCDESTROY: ::RemoveWindowSubclass(hwnd, keys, 3); break;
    default: break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT ChangeViewer::notify(const NMHDR& header) {
    if (header.idFrom != UINT_PTR(kTree)) return 0;
    switch (header.code) {
    case TVN_GETDISPINFOW: {
        // The tree reads the answer from the structure it sent, so the const of the header is
        // taken off again. The text is cut to the room the tree gives.
        auto& info = const_cast<NMTVDISPINFOW&>(reinterpret_cast<const NMTVDISPINFOW&>(header));
        if ((info.item.mask & TVIF_TEXT) && info.item.pszText && info.item.cchTextMax > 0) {
            const std::wstring text =
                info.item.lParam < 0 ? moreRowText(nodeOfMoreRow(info.item.lParam)) : rowText(int(info.item.lParam));
            ::lstrcpynW(info.item.pszText, text.c_str(), info.item.cchTextMax);
        }
        return 0;
    }
    case TVN_GETINFOTIPW: {
        auto& tip = const_cast<NMTVGETINFOTIPW&>(reinterpret_cast<const NMTVGETINFOTIPW&>(header));
        if (tip.lParam < 0) return 0;
        const ChangeTree::Node& entry = m_tree.node(int(tip.lParam));
        m_tip = shown(ui_model::tipText(entry, hostOf(entry.path)));
        if (tip.pszText && tip.cchTextMax > 0) ::lstrcpynW(tip.pszText, m_tip.c_str(), tip.cchTextMax);
        return 0;
    }
    case TVN_ITEMEXPANDINGW: {
        const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
        // The rows of a folder are made at its first opening; fill() does nothing for one that has
        // them. FALSE lets the opening go on.
        if ((change.action & TVE_EXPAND) && change.itemNew.lParam >= 0) fill(int(change.itemNew.lParam));
        return FALSE;
    }
    case NM_DBLCLK:
        if (const int parent = moreRowAt(TreeView_GetSelection(header.hwndFrom)); parent >= -1) {
            showMore(parent);
            // TRUE keeps the tree from its own handling of the double-click.
            return TRUE;
        }
        return FALSE;
    case TVN_SELCHANGEDW:
        // Set while the code itself moves the selection, which shows the entry afterwards.
        if (!m_filling) showCurrent();
        return 0;
    case NM_CUSTOMDRAW: {
        auto& draw = const_cast<NMTVCUSTOMDRAW&>(reinterpret_cast<const NMTVCUSTOMDRAW&>(header));
        // Without this answer the tree would not ask again for the single rows.
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
        // A marked row looks like a selected one. The current row is left to the next case, which
        // depends on the focus.
        if (draw.nmcd.lItemlParam >= 0 && std::size_t(draw.nmcd.lItemlParam) < m_marked.size() &&
            m_marked[std::size_t(draw.nmcd.lItemlParam)] && !(draw.nmcd.uItemState & CDIS_SELECTED)) {
            draw.clrText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
            draw.clrTextBk = ::GetSysColor(COLOR_HIGHLIGHT);
            return CDRF_NEWFONT;
        }
        if (draw.nmcd.uItemState & CDIS_SELECTED) {
            if (::GetFocus() == header.hwndFrom) return CDRF_DODEFAULT;
            // The current entry stays marked while the focus is elsewhere (the filter, the diff).
            draw.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
            draw.clrTextBk = ::GetSysColor(COLOR_BTNFACE);
            return CDRF_NEWFONT;
        }
        // Comes before the lookup below, as a negative parameter is no node number.
        if (draw.nmcd.lItemlParam < 0) {
            draw.clrText = ::GetSysColor(COLOR_GRAYTEXT);
            return CDRF_NEWFONT;
        }
        const int node = int(draw.nmcd.lItemlParam);
        const ChangeTree::Node& entry = m_tree.node(node);
        if (entry.kind == ChangeKind::None && !entry.hasNotCompared) return CDRF_DODEFAULT;
        // A change in its kind's colour; one shown only as the way to what matches, greyed.
        draw.clrText = m_view->matches(node) ? rgb(ui_model::kindColour(entry.kind)) : ::GetSysColor(COLOR_GRAYTEXT);
        return CDRF_NEWFONT;
    }
    default: return 0;
    }
}

void ChangeViewer::command(int id, int code, HWND) {
    // A click on any kind toggle or on the check box for what was not compared rebuilds the whole
    // filter. The text field does the same at each change of its text.
    if (id >= kFirstKind && id <= kOnlyNotCompared) {
        if (code == BN_CLICKED) applyFilter();
        return;
    }
    switch (id) {
    case kFilter:
        if (code == EN_CHANGE) applyFilter();
        break;
    case kCopyHost: copyHostPaths(); break;
    case kCopyWindows: copyWindowsPaths(); break;
    case kOpenFolder: openContainingFolder(); break;
    case kEditor: openInEditor(); break;
    default: break;
    }
}

LRESULT ChangeViewer::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY: return notify(*reinterpret_cast<const NMHDR*>(lParam));
    case kMsgActivate:
        ::SetForegroundWindow(m_hwnd);
        ::SetActiveWindow(m_hwnd);
        ::SetFocus(item(kTree));
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        if (m_tips) {
            // The tip window sees no pointer messages over the disabled button, so those of the
            // window are passed to it. The message then goes on to Window::handle as usual.
            MSG relayed{};
            relayed.hwnd = m_hwnd;
            relayed.message = message;
            relayed.wParam = wParam;
            relayed.lParam = lParam;
            ::SendMessageW(m_tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
        }
        break;
    case WM_SIZE:
        // A maximised or minimised size is not noted, so the next viewer opens at the last
        // ordinary size.
        if (wParam == SIZE_RESTORED) {
            m_keptWidth = LOWORD(lParam);
            m_keptHeight = HIWORD(lParam);
        }
        place();
        return 0;
    case WM_GETMINMAXINFO: {
        const double scale = dpiOf(m_hwnd) / 96.0;
        // Room for the buttons side by side, the toggles in two rows and a few rows of each pane.
        const SIZE least = outerFor(m_hwnd, int(640 * scale), int(400 * scale));
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // The limit is for the outer size, so outerFor() adds the frame to the inner 640 by 400,
        // which is 960 by 600 at 144 dpi.
        limits->ptMinTrackSize = {least.cx, least.cy};
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        // The kind toggles' texts in their kinds' colours.
        const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id >= kFirstKind && id < kFirstKind + int(kChangeKinds)) {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, rgb(ui_model::kindColour(static_cast<ChangeKind>(id - kFirstKind))));
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            // The brush paints the background around the text. It is the system's own and is not
            // to be deleted.
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    }
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        const UINT dpi = HIWORD(wParam);
        // The lower pane gets the window font here too, which takes it off the old fixed font
        // before that is deleted; its new fixed font is set right after.
        for (HWND child = ::GetWindow(m_hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont(dpi)), FALSE);
        if (m_fixed) ::DeleteObject(m_fixed);
        m_fixed = fixedFont(dpi);
        ::SendMessageW(item(kDiff), WM_SETFONT, reinterpret_cast<WPARAM>(m_fixed), TRUE);
        // The old image list is destroyed after the tree has been given the new one, so the tree
        // does not hold a dead list in between.
        const HIMAGELIST old = m_images;
        m_images = makeImages(dpi);
        TreeView_SetImageList(item(kTree), m_images, TVSIL_NORMAL);
        if (old) ::ImageList_Destroy(old);
        ::SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        // Called directly, because no WM_SIZE comes when the suggested rectangle has the size the
        // window already had.
        place();
        return 0;
    }
    default: break;
    }
    return Window::handle(message, wParam, lParam);
}

// ---- The viewer alone ----

std::optional<int> viewIfAsked(ProcessStarter& processes) {
    // nullopt when --view was not given or the command line could not be split. Otherwise the
    // result is a number: 2 without a file name, 1 when the log could not be opened, 0 once the
    // viewers are closed.
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return std::nullopt;
    std::optional<std::string> log;
    for (int i = 1; i < count; ++i) {
        if (std::wstring_view(words[i]) != L"--view") continue;
        // A --view at the very end gives an empty name, which is not the same as nullopt and leads
        // to the message below. The first --view counts.
        log = i + 1 < count ? narrow(words[i + 1]) : std::string();
        break;
    }
    ::LocalFree(words);
    if (!log) return std::nullopt;

    initialiseWindows();
    Win32Prompts prompts;
    if (log->empty()) {
        prompts.message("--view needs the log file to show (kavrel --view FILE.log).", "", Buttons::Ok, Icon::Warning);
        return 2;
    }
    platform::SettingsStore store;
    // Done before the log's path is resolved and the viewer opened.
    platform::loadDriveMap(store);
    AppState state;
    LoadAppState(state, store);
    const std::string logPath = platform::fullPath(*log).value_or(*log);
    std::string error;
    // The viewer is handed the address of the local store and writes its size there when its
    // window goes, so it must be closed before this function returns.
    ChangeViewer* viewer = ChangeViewer::open(logPath, ViewerServices{prompts, processes, state.Editor, &store}, error);
    if (!viewer) {
        prompts.message(ui_model::unableToRead(logPath, error), "", Buttons::Ok, Icon::Warning);
        return 1;
    }
    // Its messages stand over it.
    prompts.setMainWindow(viewer->hwnd());
    // The open viewers are checked before waiting, as GetMessageW would otherwise wait on after
    // the last window had closed. The loop also ends at WM_QUIT (0) and on an error (-1).
    MSG msg{};
    while (!ChangeViewer::openViewers().empty() && ::GetMessageW(&msg, nullptr, 0, 0) > 0) Window::route(msg);
    // Closes what a WM_QUIT left open and empties the list while the prompts and the store still
    // exist.
    ChangeViewer::closeAll();
    return 0;
}

}  // namespace kavrel::win32ui
