// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal forms of the prompts and of the progress window.
#include "cli/terminal.h"

#include <vector>

#include "core/strings.h"
#include "core/texts.h"
#include "platform/console.h"

namespace kavrel::cli {

namespace {

// Talks to the user of a terminal: a status line redrawn in place, and prompts written to standard
// error and answered from standard input. setFolder() fits a folder into the width with clip(),
// pads it and marks the line as drawn; print() clears that line first, so that a message starts on
// a free one. Widths are counted in terminal columns of decoded characters, not in bytes. A
// refused log name is remembered, and input() then answers with an empty one until setLogName() is
// called again.
constexpr auto kDrawInterval = std::chrono::milliseconds(33);

// One character of a UTF-8 text: its code point and its length in bytes (1 for a stray byte).
char32_t decode(const std::string& s, std::size_t i, std::size_t& length) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow: 0xE2 asks for two, so E2 82 AC gives 0x2, then
    // 0x82, then 0x20AC. A continuation byte met here, or one from 0xF8 up, stands alone.
    const int extra = c >= 0xF8 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    length = 1;
    // A sequence cut off by the end of the text yields its first byte alone; length is already 1,
    // so the caller's loop still moves on.
    if (i + extra >= s.size()) return c;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (d & 0x3F);
    }
    length = 1 + extra;
    return cp;
}

int columnsOf(char32_t cp) { return platform::characterColumns(cp); }

int widthOf(const std::string& text) {
    int width = 0;
    for (std::size_t i = 0, length = 1; i < text.size(); i += length) width += columnsOf(decode(text, i, length));
    return width;
}

std::string lowerWord(const std::string& text) { return toLower(trimSpaces(text)); }

}  // namespace

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            out += '^';
            out += static_cast<char>(u == 127 ? '?' : u + 64);
        } else {
            out += c;
        }
    }
    return out;
}

void catchStopSignals() { platform::catchStopRequests(); }

int stopSignal() { return platform::stopRequest(); }

void endByStopSignal() { platform::endByStopRequest(); }

// Whether the stream is a terminal is settled once, here; if it is not, setFolder() returns at
// once and clearingText() stays empty.
StatusLine::StatusLine(std::FILE* stream) : m_stream(stream), m_enabled(platform::isTerminal(stream)) {}

int StatusLine::columns() const { return platform::terminalColumns(m_stream); }

std::string StatusLine::clip(const std::string& text, int columns) {
    if (columns <= 0) return {};
    // Widths of the characters, so the end can be measured from the back.
    struct Piece {
        std::size_t offset;
        int width;
    };
    std::vector<Piece> pieces;
    int total = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t cp = decode(text, i, length);
        const int w = columnsOf(cp);
        pieces.push_back({i, w});
        total += w;
        i += length;
    }
    if (total <= columns) return text;
    if (columns <= 3) return std::string(static_cast<std::size_t>(columns), '.');
    int room = columns - 3;
    std::size_t start = text.size();
    // Whole characters are taken from the back: with 10 columns there is room for 7, and
    // /home/user/docs becomes ...er/docs. A wide character that does not fit ends the loop, so the
    // result may be a column short.
    for (auto it = pieces.rbegin(); it != pieces.rend() && it->width <= room; ++it) {
        room -= it->width;
        start = it->offset;
    }
    return "..." + text.substr(start);
}

void StatusLine::show() { m_lastDraw = {}; }

void StatusLine::setFolder(const std::string& folder) {
    if (!m_enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw, and the first after clear(), is not held back, as m_drawn is then false. A
    // folder that comes within the interval is skipped, not queued.
    if (m_drawn && now - m_lastDraw < kDrawInterval) return;
    m_lastDraw = now;
    const int room = columns() - 1;  // the last column would wrap on some terminals
    const std::string shown = clip(folder, room);
    std::string line = "\r" + shown;
    const int used = widthOf(shown);
    // The spaces cover what is left of a longer path drawn before.
    if (used < room) line.append(static_cast<std::size_t>(room - used), ' ');
    std::fwrite(line.data(), 1, line.size(), m_stream);
    std::fflush(m_stream);
    m_drawn = true;
}

std::string StatusLine::clearingText() const {
    if (!m_enabled || !m_drawn) return {};
    // For 80 columns this is a carriage return, 79 spaces and a carriage return: the columns that
    // setFolder() fills are blanked and the cursor is back at the start.
    std::string line(static_cast<std::size_t>(columns() + 1), ' ');
    line.front() = '\r';
    line.back() = '\r';
    return line;
}

void StatusLine::clear() {
    const std::string line = clearingText();
    if (line.empty()) return;
    std::fwrite(line.data(), 1, line.size(), m_stream);
    std::fflush(m_stream);
    m_drawn = false;
}

TerminalPrompts::TerminalPrompts(bool yesToAll, StatusLine* status)
    : m_yesToAll(yesToAll), m_interactive(platform::inputIsTerminal()), m_status(status) {}

void TerminalPrompts::setLogName(std::string name) {
    m_name = std::move(name);
    m_nameRefused = false;
}

void TerminalPrompts::print(const std::string& text) {
    if (m_status) m_status->clear();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

Answer TerminalPrompts::message(const std::string& text, const std::string& title, Buttons buttons, Icon,
                                int defaultButton) {
    std::string shown = (title.empty() ? std::string(kAppTitle) : title) + ": ";
    for (char c : text) shown += c == '\r' ? '\n' : c;
    if (buttons == Buttons::Ok) {
        print(shown + "\n");
        return Answer::Ok;
    }
    // Buttons other than Ok and YesNo are answered with Ok or Cancel, though the user still types
    // y or n.
    const Answer yes = buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    const Answer no = buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    const Answer fallback = defaultButton == 2 ? no : yes;
    shown += defaultButton == 2 ? " [y/N] " : " [Y/n] ";

    Answer answer = fallback;
    if (m_yesToAll) {
        print(shown + "y (--yes)\n");
        // --yes wins over the default button, even where that is the refusing one.
        answer = yes;
    } else if (!m_interactive) {
        print(shown + (fallback == yes ? "y" : "n") + " (no terminal: the default)\n");
    } else {
        for (;;) {
            print(shown);
            std::string line;
            if (!platform::readInputLine(line)) {  // end of input: taken as a refusal
                // The input ended without a line end, so one is written to keep later output off
                // the question's line.
                print("\n");
                answer = no;
                break;
            }
            const std::string word = lowerWord(line);
            if (word.empty()) {
                answer = fallback;
                break;
            }
            if (word == "y" || word == "yes") {
                answer = yes;
                break;
            }
            if (word == "n" || word == "no") {
                answer = no;
                break;
            }
            print("Please answer y or n.\n");
        }
    }
    return answer;
}

std::string TerminalPrompts::input(const std::string&, const std::string&) {
    // Asking again would only loop: the name was given on the command line.
    return m_nameRefused ? std::string() : m_name;
}

void TerminalPrompts::logNameRefused(const LogNameRefusal& refusal) {
    m_nameRefused = true;
    const std::string said = std::string(texts::kNameTitle) + ": " + refusal.path;
    switch (refusal.why) {
    case LogNameRefusal::Why::BadName: UserPrompts::logNameRefused(refusal); break;
    case LogNameRefusal::Why::NotReplaced: print(said + " was not replaced.\n"); break;
    case LogNameRefusal::Why::CannotCreate:
        print(sentence(said + " cannot be created" + (refusal.reason.empty() ? "" : ": " + refusal.reason)) + "\n");
        break;
    }
}

}  // namespace kavrel::cli
