// Looks at mole.exe's windows from inside the same Wine session, where the Win32 class
// names, styles, owners and control texts are visible (X11 sees only the window titles).
//   probe window   the game's window: class "mole", visible, topmost tool popup over the screen
//   probe intro    the emergency dialog: owned by the game's window and topmost
//   probe close    asks the game's window to close, as Alt+F4 would
//   probe mission MOLE_EXE STEP...
//                  starts MOLE_EXE and works through the steps, printing one JSON line per
//                  event on stdout:
//     window       the game's window, its styles and the screen size
//     answer:A     waits for the game's next message box, reports its caption, text, buttons
//                  and owner, then answers it: yes, no or ok (the button), or close (a close
//                  request to the game's window while the box is open)
//     answer:A:hold  the same, but reports "hold" first and answers only after a line on stdin
//     play[:N]     plays: finds the moles in the pixels on the screen and strikes them with
//                  real clicks, until a message box appears (or N clicks were made)
//     whiff:N      N clicks where no mole can be: just above the bottom edge, below every
//                  hit box
//     press, release  the left button pressed there, and let go
//     rclick       a right click in the middle of the screen
//     hold:NAME    reports "hold" with the number of moles on the screen, and waits for a
//                  line on stdin (the test looks at the screen meanwhile)
//     exit         waits for the game to end; reports its exit code and any box still shown
// The game is played only through the screen and the mouse, as a user would: the exe under
// test is the one users get. Every wait has a time limit.
#define _WIN32_WINNT 0x0A00
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

HWND waitFor(const wchar_t* className, const wchar_t* title) {
    for (int i = 0; i < 300; ++i) {
        HWND w = FindWindowW(className, title);
        if (w != nullptr && IsWindowVisible(w)) {
            return w;
        }
        Sleep(100);
    }
    return nullptr;
}

int fails = 0;

void expect(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) {
        ++fails;
    }
}

int probeWindow() {
    HWND w = waitFor(L"mole", nullptr);
    expect(w != nullptr, "a visible window of class \"mole\"");
    if (w == nullptr) {
        return 1;
    }
    RECT r{};
    GetWindowRect(w, &r);
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    std::printf("window %ld,%ld-%ld,%ld; screen %dx%d\n", r.left, r.top, r.right, r.bottom, sw, sh);
    expect(r.left == 0 && r.top == 0 && r.right == sw && r.bottom == sh, "covers the screen");
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(w, GWL_EXSTYLE);
    expect((style & WS_POPUP) != 0 && (style & WS_CAPTION) == 0, "borderless popup");
    expect((exStyle & WS_EX_TOPMOST) != 0 && (exStyle & WS_EX_TOOLWINDOW) != 0,
           "topmost tool window");
    return fails == 0 ? 0 : 1;
}

int probeIntro() {
    HWND game = waitFor(L"mole", nullptr);
    // U+7DCA U+6025 U+4E8B U+614B U+767A U+751F, the emergency dialog's caption.
    HWND box = waitFor(L"#32770", L"\u7dca\u6025\u4e8b\u614b\u767a\u751f");
    expect(box != nullptr, "the emergency dialog");
    if (box == nullptr) {
        return 1;
    }
    expect(game != nullptr && GetWindow(box, GW_OWNER) == game, "owned by the game's window");
    expect((GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, "topmost");
    expect(GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr,
           "Yes and No buttons");
    return fails == 0 ? 0 : 1;
}

int probeClose() {
    HWND game = waitFor(L"mole", nullptr);
    expect(game != nullptr && PostMessageW(game, WM_CLOSE, 0, 0) != 0, "close request sent");
    return fails == 0 ? 0 : 1;
}

// ---- the mission driver ----

std::string utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

void emit(const std::string& json) {
    std::fputs(json.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::wstring windowText(HWND w) {
    wchar_t buffer[4096] = {};
    GetWindowTextW(w, buffer, 4096);
    return buffer;
}

std::string rectJson(const RECT& r) {
    char text[96];
    std::snprintf(text, sizeof text, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right, r.bottom);
    return text;
}

// A screen picture, 0x00RRGGBB per pixel, rows top-down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

Picture captureScreen() {
    Picture picture;
    picture.width = GetSystemMetrics(SM_CXSCREEN);
    picture.height = GetSystemMetrics(SM_CYSCREEN);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* source = static_cast<const uint32_t*>(bits);
    picture.pixels.assign(source, source + static_cast<size_t>(picture.width) * picture.height);
    for (uint32_t& p : picture.pixels) {
        p &= 0xFFFFFF;
    }
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// What a mole looks like, learnt from the sprite sheet inside the exe under test: the colours
// of the rising and sinking mole that the empty hole does not use, and for each frame the box
// and the number of pixels of those colours. A group of such pixels on the screen with the
// same box size and count is that frame, and the box places the mole's cell exactly.
struct FrameShape {
    int left = 64, top = 64, right = -1, bottom = -1, count = 0;
};

struct MoleLook {
    std::vector<bool> moleColour = std::vector<bool>(1 << 24, false);
    FrameShape frames[16];
};

bool learnMoleLook(const wchar_t* exe, const Picture& desktop, MoleLook& look) {
    HMODULE module =
        LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return false;
    }
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(2));  // RT_BITMAP
    const auto* data =
        found ? static_cast<const uint8_t*>(LockResource(LoadResource(module, found))) : nullptr;
    if (data == nullptr) {
        return false;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, data, sizeof header);
    if (header.biBitCount != 8 || header.biWidth != 1024 || std::abs(header.biHeight) != 64) {
        return false;
    }
    const int colours = header.biClrUsed != 0 ? static_cast<int>(header.biClrUsed) : 256;
    std::vector<uint32_t> palette(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i) {
        const uint8_t* q = data + header.biSize + 4 * i;
        palette[static_cast<size_t>(i)] = (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
    }
    const uint8_t* indices = data + header.biSize + 4 * colours;
    auto at = [&](int x, int y) {
        const int row = header.biHeight > 0 ? 63 - y : y;
        return palette[indices[row * 1024 + x]];
    };
    std::set<uint32_t> hole, mole;
    for (int f = 0; f < 15; ++f) {
        for (int y = 0; y < 64; ++y) {
            for (int x = 64 * f; x < 64 * f + 64; ++x) {
                const uint32_t c = at(x, y);
                if (c != 0) {
                    (f == 0 ? hole : mole).insert(c);
                }
            }
        }
    }
    for (const uint32_t c : mole) {
        look.moleColour[c] = hole.count(c) == 0;
    }
    // A colour the desktop shows could not tell a mole from the picture around it.
    for (const uint32_t c : desktop.pixels) {
        look.moleColour[c] = false;
    }
    for (int f = 1; f < 16; ++f) {
        FrameShape& s = look.frames[f];
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (look.moleColour[at(64 * f + x, y)]) {
                    s.left = std::min(s.left, x);
                    s.right = std::max(s.right, x);
                    s.top = std::min(s.top, y);
                    s.bottom = std::max(s.bottom, y);
                    ++s.count;
                }
            }
        }
    }
    FreeLibrary(module);
    return look.frames[14].count > 0;
}

struct Target {
    int cellX, cellY, frame;
};

// The moles on the screen: groups of mole-coloured pixels (pixels up to 3 apart belong
// together; moles in neighbouring cells are farther apart than that), matched to a frame.
std::vector<Target> findMoles(const Picture& screen, const MoleLook& look) {
    const int w = screen.width, h = screen.height;
    std::vector<uint8_t> mark(screen.pixels.size(), 0);
    for (size_t i = 0; i < screen.pixels.size(); ++i) {
        mark[i] = look.moleColour[screen.pixels[i]] ? 1 : 0;
    }
    std::vector<Target> targets;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (mark[static_cast<size_t>(start)] != 1) {
            continue;
        }
        FrameShape g{w, h, -1, -1, 0};
        stack.push_back(start);
        mark[static_cast<size_t>(start)] = 2;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % w, y = i / w;
            g.left = std::min(g.left, x);
            g.right = std::max(g.right, x);
            g.top = std::min(g.top, y);
            g.bottom = std::max(g.bottom, y);
            ++g.count;
            for (int dy = -3; dy <= 3; ++dy) {
                for (int dx = -3; dx <= 3; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h &&
                        mark[static_cast<size_t>(ny * w + nx)] == 1) {
                        mark[static_cast<size_t>(ny * w + nx)] = 2;
                        stack.push_back(ny * w + nx);
                    }
                }
            }
        }
        for (int f = 1; f < 16; ++f) {
            const FrameShape& s = look.frames[f];
            if (s.count == g.count && s.right - s.left == g.right - g.left &&
                s.bottom - s.top == g.bottom - g.top) {
                targets.push_back(Target{g.left - s.left, g.top - s.top, f});
                break;
            }
        }
    }
    return targets;
}

void sendMouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(INPUT));
}

void click(int x, int y, bool right) {
    SetCursorPos(x, y);
    sendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
    sendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
}

// Where no mole can be struck: a cell's top edge is at most 65 pixels above the bottom of
// the screen, and its hit box ends 31 pixels below that edge.
POINT whiffSpot() {
    return POINT{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) - 10};
}

struct Session {
    PROCESS_INFORMATION process{};
    DWORD processId = 0;
    HWND game = nullptr;
    std::set<HWND> answered;
    std::wstring exe;
    MoleLook look;
    int clicks = 0;
};

struct BoxSearch {
    DWORD processId;
    const std::set<HWND>* answered;
    HWND found;
};

BOOL CALLBACK findBox(HWND w, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    if (pid == search->processId && std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) &&
        search->answered->count(w) == 0) {
        search->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND newBox(const Session& s) {
    BoxSearch search{s.processId, &s.answered, nullptr};
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool gameRunning(const Session& s) {
    return WaitForSingleObject(s.process.hProcess, 0) == WAIT_TIMEOUT;
}

HWND waitGameWindow(const Session& s) {
    for (int i = 0; i < 600 && gameRunning(s); ++i) {
        HWND w = FindWindowW(L"mole", nullptr);
        DWORD pid = 0;
        if (w != nullptr) {
            GetWindowThreadProcessId(w, &pid);
        }
        if (w != nullptr && pid == s.processId && IsWindowVisible(w)) {
            return w;
        }
        Sleep(50);
    }
    return nullptr;
}

// The message box's own text: the static control that is not the icon.
std::wstring boxText(HWND box) {
    HWND text = GetDlgItem(box, 0xFFFF);
    if (text != nullptr) {
        return windowText(text);
    }
    std::wstring longest;
    for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[32] = {};
        GetClassNameW(c, cls, 32);
        if (_wcsicmp(cls, L"Static") == 0) {
            const std::wstring t = windowText(c);
            if (t.size() > longest.size()) {
                longest = t;
            }
        }
    }
    return longest;
}

bool stepWindow(Session& s) {
    s.game = waitGameWindow(s);
    if (s.game == nullptr) {
        emit("{\"event\": \"window\", \"found\": false}");
        return false;
    }
    RECT r{};
    GetWindowRect(s.game, &r);
    RECT client{};
    GetClientRect(s.game, &client);
    const LONG_PTR style = GetWindowLongPtrW(s.game, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(s.game, GWL_EXSTYLE);
    char line[512];
    std::snprintf(line, sizeof line,
                  "{\"event\": \"window\", \"found\": true, \"rect\": %s, \"client\": %s, "
                  "\"screen\": [%d, %d], \"dpi\": %u, \"popup\": %s, \"caption\": %s, "
                  "\"topmost\": %s, \"toolwindow\": %s}",
                  rectJson(r).c_str(), rectJson(client).c_str(), GetSystemMetrics(SM_CXSCREEN),
                  GetSystemMetrics(SM_CYSCREEN), GetDpiForSystem(),
                  (style & WS_POPUP) ? "true" : "false", (style & WS_CAPTION) ? "true" : "false",
                  (exStyle & WS_EX_TOPMOST) ? "true" : "false",
                  (exStyle & WS_EX_TOOLWINDOW) ? "true" : "false");
    emit(line);
    return true;
}

// Also says how many moles show on the screen now.
void hold(const Session& s, const std::string& name) {
    const size_t moles = findMoles(captureScreen(), s.look).size();
    emit("{\"event\": \"hold\", \"name\": " + jsonString(name) +
         ", \"moles_visible\": " + std::to_string(moles) + "}");
    char buffer[64];
    std::fgets(buffer, sizeof buffer, stdin);
}

bool stepAnswer(Session& s, std::string answer) {
    const bool holding = answer.size() > 5 && answer.ends_with(":hold");
    if (holding) {
        answer.resize(answer.size() - 5);
    }
    HWND box = nullptr;
    for (int i = 0; i < 600 && box == nullptr && gameRunning(s); ++i) {
        box = newBox(s);
        if (box == nullptr) {
            Sleep(50);
        }
    }
    if (box == nullptr) {
        emit("{\"event\": \"dialog\", \"found\": false}");
        return false;
    }
    s.answered.insert(box);
    Sleep(200);  // let the box finish laying itself out before it is read and drawn
    std::string buttons;
    for (const auto& [id, name] : {std::pair{IDOK, "ok"}, std::pair{IDCANCEL, "cancel"},
                                   std::pair{IDYES, "yes"}, std::pair{IDNO, "no"}}) {
        if (GetDlgItem(box, id) != nullptr) {
            buttons += std::string(buttons.empty() ? "" : ", ") + "\"" + name + "\"";
        }
    }
    RECT r{};
    GetWindowRect(box, &r);
    RECT textRect{};
    HWND text = GetDlgItem(box, 0xFFFF);
    if (text != nullptr) {
        GetWindowRect(text, &textRect);
    }
    const bool owned = s.game != nullptr && GetWindow(box, GW_OWNER) == s.game;
    const bool topmost = (GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    emit("{\"event\": \"dialog\", \"found\": true, \"caption\": " +
         jsonString(utf8(windowText(box))) + ", \"text\": " + jsonString(utf8(boxText(box))) +
         ", \"buttons\": [" + buttons + "], \"owned\": " + (owned ? "true" : "false") +
         ", \"topmost\": " + (topmost ? "true" : "false") + ", \"rect\": " + rectJson(r) +
         ", \"text_rect\": " + rectJson(textRect) + ", \"answer\": " + jsonString(answer) + "}");
    if (holding) {
        hold(s, utf8(windowText(box)));
    }
    if (answer == "close") {
        PostMessageW(s.game, WM_CLOSE, 0, 0);
    } else {
        const int id = answer == "yes" ? IDYES : answer == "no" ? IDNO : IDOK;
        // What a click on the button sends to the box.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
    }
    for (int i = 0; i < 200 && IsWindow(box) && IsWindowVisible(box); ++i) {
        Sleep(50);
    }
    return true;
}

// Strikes at every mole seen above ground, one click per screen look; a cell just struck
// is left alone for a moment, since its picture runs a tick behind the game.
void stepPlay(Session& s, int maxClicks) {
    const DWORD started = GetTickCount();
    int looks = 0, seen = 0, made = 0;
    std::vector<std::pair<Target, DWORD>> recent;
    while (gameRunning(s) && newBox(s) == nullptr && (maxClicks < 0 || made < maxClicks) &&
           GetTickCount() - started < 240000) {
        const Picture screen = captureScreen();
        ++looks;
        const DWORD now = GetTickCount();
        std::erase_if(recent, [&](const auto& r) { return now - r.second > 400; });
        bool clicked = false;
        for (const Target& t : findMoles(screen, s.look)) {
            ++seen;
            // Frame 15 is knocked out; frame 1 may already be sinking below reach.
            if (t.frame < 2 || t.frame > 14) {
                continue;
            }
            bool fresh = true;
            for (const auto& r : recent) {
                fresh = fresh && (r.first.cellX != t.cellX || r.first.cellY != t.cellY);
            }
            if (!fresh) {
                continue;
            }
            // The middle of the hit box: 9 to 69 pixels right of the cell's left edge,
            // 31 above to 31 below its top edge.
            if (newBox(s) != nullptr) {
                break;
            }
            click(t.cellX + 39, t.cellY, false);
            ++s.clicks;
            ++made;
            recent.emplace_back(t, now);
            clicked = true;
            WaitForInputIdle(s.process.hProcess, 1000);
            Sleep(60);
            break;
        }
        if (!clicked) {
            Sleep(20);
        }
    }
    char line[256];
    std::snprintf(line, sizeof line,
                  "{\"event\": \"play\", \"clicks\": %d, \"total_clicks\": %d, \"looks\": %d, "
                  "\"moles_seen\": %d, \"seconds\": %.1f}",
                  made, s.clicks, looks, seen, (GetTickCount() - started) / 1000.0);
    emit(line);
}

bool stepExit(Session& s) {
    DWORD result = WAIT_TIMEOUT;
    for (int i = 0; i < 300 && result == WAIT_TIMEOUT; ++i) {
        result = WaitForSingleObject(s.process.hProcess, 100);
        // Nothing may show on the way out.
        if (HWND box = newBox(s)) {
            s.answered.insert(box);
            emit("{\"event\": \"dialog\", \"found\": true, \"caption\": " +
                 jsonString(utf8(windowText(box))) +
                 ", \"text\": " + jsonString(utf8(boxText(box))) + ", \"answer\": \"none\"}");
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(s.process.hProcess, &code);
    char line[128];
    std::snprintf(line, sizeof line, "{\"event\": \"exit\", \"ended\": %s, \"code\": %lu}",
                  result == WAIT_OBJECT_0 ? "true" : "false", code);
    emit(line);
    return result == WAIT_OBJECT_0;
}

int mission(int argc, wchar_t** argv) {
    SetProcessDPIAware();
    Session s;
    s.exe = argv[2];
    // The desktop before the game covers it: colours it shows cannot mark a mole.
    const Picture desktop = captureScreen();
    if (!learnMoleLook(s.exe.c_str(), desktop, s.look)) {
        emit("{\"event\": \"error\", \"what\": \"no sprite sheet in the exe\"}");
        return 1;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + s.exe + L"\"";
    if (!CreateProcessW(s.exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &s.process)) {
        emit("{\"event\": \"error\", \"what\": \"cannot start the exe\"}");
        return 1;
    }
    s.processId = s.process.dwProcessId;
    s.game = waitGameWindow(s);
    bool ok = true;
    for (int i = 3; i < argc && ok; ++i) {
        const std::string step = utf8(argv[i]);
        if (step == "window") {
            ok = stepWindow(s);
        } else if (step.rfind("answer:", 0) == 0) {
            ok = stepAnswer(s, step.substr(7));
        } else if (step == "play" || step.rfind("play:", 0) == 0) {
            stepPlay(s, step == "play" ? -1 : std::atoi(step.c_str() + 5));
        } else if (step == "rclick") {
            click(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, true);
            WaitForInputIdle(s.process.hProcess, 1000);
        } else if (step.rfind("hold:", 0) == 0) {
            hold(s, step.substr(5));
        } else if (step.rfind("whiff:", 0) == 0) {
            const int n = std::atoi(step.c_str() + 6);
            for (int k = 0; k < n && gameRunning(s) && newBox(s) == nullptr; ++k) {
                click(whiffSpot().x, whiffSpot().y, false);
                ++s.clicks;
                WaitForInputIdle(s.process.hProcess, 1000);
            }
        } else if (step == "press" || step == "release") {
            if (step == "press") {
                SetCursorPos(whiffSpot().x, whiffSpot().y);
                ++s.clicks;
            }
            sendMouse(step == "press" ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
            WaitForInputIdle(s.process.hProcess, 1000);
            Sleep(100);
        } else if (step == "exit") {
            ok = stepExit(s);
        } else {
            emit("{\"event\": \"error\", \"what\": \"unknown step\"}");
            ok = false;
        }
    }
    if (gameRunning(s)) {
        TerminateProcess(s.process.hProcess, 99);
    }
    return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"window") == 0) {
        return probeWindow();
    }
    if (argc == 2 && std::wcscmp(argv[1], L"intro") == 0) {
        return probeIntro();
    }
    if (argc == 2 && std::wcscmp(argv[1], L"close") == 0) {
        return probeClose();
    }
    if (argc >= 3 && std::wcscmp(argv[1], L"mission") == 0) {
        return mission(argc, argv);
    }
    std::fprintf(stderr, "usage: probe window|intro|close|mission MOLE_EXE STEP...\n");
    return 2;
}
