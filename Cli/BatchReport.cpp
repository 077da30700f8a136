/*
 * Reports on a batch: results on standard output as plain or JSON lines, failure messages and the
 * progress bar on standard error. start draws the bar, progress moves a job along, and rendered,
 * skipped or failed ends it; finish prints the totals. m_mutex guards the counters, the jobs in
 * flight and the drawn text. drawBar, clearBar, jsonLine and barTextLocked expect the caller to
 * hold it.
 */
#include "BatchReport.h"

#include "Platform.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

std::string JsonString(const QString& s) {
    std::string out;
    out.reserve(size_t(s.size()) + 2);
    out += '"';
    char esc[8];
    qsizetype plainFrom = 0; // the run of characters written as UTF-8
    auto flushPlain = [&](qsizetype to) {
        if (to > plainFrom)
            out += s.mid(plainFrom, to - plainFrom).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        const char* named = c == '"'    ? "\\\""
                            : c == '\\' ? "\\\\"
                            : c == '\n' ? "\\n"
                            : c == '\r' ? "\\r"
                            : c == '\t' ? "\\t"
                                        : nullptr;
        if (!named && c >= 0x20 && c != 0x7F && !Platform::IsEscapedByteAt(s, i))
            continue;
        flushPlain(i);
        plainFrom = i + 1;
        if (named) {
            out += named;
        } else {
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(c));
            out += esc;
        }
    }
    flushPlain(s.size());
    out += '"';
    return out;
}

// Escapes are for a terminal, where control characters in a name could move the cursor or change
// colours; otherwise the path's own bytes are given. On a terminal a line break shows as \x0a, and
// U+DCE9 as \xe9.
std::string LogText(const QString& s, bool terminal) {
    if (!terminal)
        return Platform::PathBytes(s).toStdString();
    std::string out;
    out.reserve(size_t(s.size()));
    char esc[8];
    qsizetype plainFrom = 0; // the run of characters written as UTF-8
    auto flushPlain = [&](qsizetype to) {
        if (to > plainFrom)
            out += s.mid(plainFrom, to - plainFrom).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        unsigned shown = 0;
        if (Platform::IsEscapedByteAt(s, i))
            shown = unsigned(c - 0xDC00);
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
            shown = unsigned(c);
        else
            continue;
        flushPlain(i);
        plainFrom = i + 1;
        std::snprintf(esc, sizeof esc, "\\x%02x", shown);
        out += esc;
    }
    flushPlain(s.size());
    return out;
}

std::string LogTextFor(FILE* stream, const QString& s) {
    return LogText(s, ::isatty(::fileno(stream)) == 1);
}

BatchReport::BatchReport(int total, bool json, bool bar)
    : m_outTerminal(::isatty(STDOUT_FILENO) == 1), m_errTerminal(::isatty(STDERR_FILENO) == 1),
      m_total(total), m_json(json), m_bar(bar) {}

void BatchReport::start() {
    std::lock_guard lock(m_mutex);
    if (m_bar)
        drawBar();
}

void BatchReport::progress(int job, double fraction) {
    std::lock_guard lock(m_mutex);
    if (!m_bar)
        return;
    // A job seen for the first time starts at 0. Reports for a job must come before the call that
    // ends it: a later one would add it again and count it twice.
    double& shown = m_inFlight[job]; // never goes back
    shown = std::max(shown, std::clamp(fraction, 0.0, 1.0));
    // Redraws only when the text changes, so many small steps cost no terminal output.
    if (std::string text = barTextLocked(); text != m_drawn)
        drawBar(std::move(text));
}

void BatchReport::rendered(const QString& input, const QString& output, int64_t milliseconds,
                           int job) {
    std::lock_guard lock(m_mutex);
    // Removed under the same lock that raises the count, so the bar never adds the job's fraction
    // to the whole job.
    m_inFlight.erase(job);
    ++m_rendered;
    if (m_json) {
        // The bar may share a terminal row with this line, so it is wiped first and drawn again
        // afterwards.
        clearBar();
        jsonLine(input, output, "rendered", QString(), milliseconds);
    } else if (!m_bar) {
        std::fprintf(stdout, "%s -> %s\n", LogText(input, m_outTerminal).c_str(),
                     LogText(output, m_outTerminal).c_str());
        std::fflush(stdout);
    }
    if (m_bar)
        drawBar();
}

void BatchReport::skipped(const QString& input, const QString& output, int job) {
    std::lock_guard lock(m_mutex);
    m_inFlight.erase(job);
    ++m_skipped;
    if (m_json) {
        clearBar();
        jsonLine(input, output, "skipped", QStringLiteral("the output exists"), 0);
    } else if (!m_bar) {
        std::fprintf(stdout, "%s -> %s (exists, skipped)\n", LogText(input, m_outTerminal).c_str(),
                     LogText(output, m_outTerminal).c_str());
        std::fflush(stdout);
    }
    if (m_bar)
        drawBar();
}

// The message goes to standard error in every mode; with JSON the failure is also a line on
// standard output, so that stream has one line for each ended job.
void BatchReport::failed(const QString& input, const QString& output, const QString& message,
                         int64_t milliseconds, int job) {
    std::lock_guard lock(m_mutex);
    m_inFlight.erase(job);
    ++m_failed;
    clearBar();
    if (m_json)
        jsonLine(input, output, "failed", message, milliseconds);
    std::fprintf(stderr, "kestrova-cli: %s\n", LogText(message, m_errTerminal).c_str());
    std::fflush(stderr);
    if (m_bar)
        drawBar();
}

void BatchReport::finish(int64_t milliseconds, int notAttempted) {
    std::lock_guard lock(m_mutex);
    clearBar();
    if (m_json) {
        std::fprintf(stdout,
                     "{\"summary\":true,\"photos\":%d,\"rendered\":%d,\"skipped\":%d,"
                     "\"failed\":%d,\"not_attempted\":%d,\"milliseconds\":%lld}\n",
                     m_total, m_rendered, m_skipped, m_failed, notAttempted,
                     static_cast<long long>(milliseconds));
    } else {
        // Skipped and not attempted appear only when above zero, as in "5 rendered, 1 failed".
        std::string line = std::to_string(m_rendered) + " rendered, ";
        if (m_skipped > 0)
            line += std::to_string(m_skipped) + " skipped, ";
        line += std::to_string(m_failed) + " failed";
        if (notAttempted > 0)
            line += ", " + std::to_string(notAttempted) + " not attempted";
        std::fprintf(stdout, "%s\n", line.c_str());
    }
    std::fflush(stdout);
}

int BatchReport::failedCount() const {
    std::lock_guard lock(m_mutex);
    return m_failed;
}

int BatchReport::doneCount() const {
    std::lock_guard lock(m_mutex);
    return m_rendered + m_skipped + m_failed;
}

std::string BatchReport::forLog(const QString& s) const {
    return LogText(s, m_errTerminal);
}

// status goes in without escaping, so it must be text that needs none.
void BatchReport::jsonLine(const QString& input, const QString& output, const char* status,
                           const QString& message, int64_t milliseconds) {
    const std::string line = "{\"input\":" + JsonString(input) +
                             ",\"output\":" + JsonString(output) + ",\"status\":\"" + status +
                             "\",\"message\":" + JsonString(message) +
                             ",\"milliseconds\":" + std::to_string(milliseconds) + "}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string BatchReport::barText() const {
    std::lock_guard lock(m_mutex);
    return barTextLocked();
}

// Counts ended jobs as 1 and running ones by their fraction. With 8 photos, 3 done and one at 0.5,
// whole is 3.5 / 8 = 0.4375: 13 of 30 marks and 43%, both rounded down. A total of 0 shows a full
// bar.
std::string BatchReport::barTextLocked() const {
    constexpr int kWidth = 30;
    const int done = m_rendered + m_skipped + m_failed;
    double part = done;
    for (const auto& [job, fraction] : m_inFlight)
        part += fraction;
    const double whole = m_total > 0 ? std::min(1.0, part / m_total) : 1.0;
    const int filled = int(whole * kWidth);
    std::string bar(size_t(filled), '#');
    bar.append(size_t(kWidth - filled), '.');
    char text[128];
    if (m_failed)
        std::snprintf(text, sizeof text, "[%s] %d/%d %d%% (%d failed)", bar.c_str(), done, m_total,
                      int(whole * 100), m_failed);
    else
        std::snprintf(text, sizeof text, "[%s] %d/%d %d%%", bar.c_str(), done, m_total,
                      int(whole * 100));
    return text;
}

// An empty text means compute it now; the result is kept for progress to compare with. The control
// sequence returns to the start of the row and erases it, so a shorter text leaves no remains.
void BatchReport::drawBar(std::string text) {
    m_drawn = text.empty() ? barTextLocked() : std::move(text);
    std::fprintf(stderr, "\r\033[K%s", m_drawn.c_str());
    std::fflush(stderr);
}

void BatchReport::clearBar() {
    if (m_bar) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        // Forgotten, so that the next progress call draws again even if the text is the same.
        m_drawn.clear();
    }
}
