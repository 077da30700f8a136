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
    : outTerminal_(::isatty(STDOUT_FILENO) == 1), errTerminal_(::isatty(STDERR_FILENO) == 1),
      total_(total), json_(json), bar_(bar) {}

void BatchReport::start() {
    std::lock_guard lock(mutex_);
    if (bar_)
        drawBar();
}

void BatchReport::progress(int job, double fraction) {
    std::lock_guard lock(mutex_);
    if (!bar_)
        return;
    double& shown = inFlight_[job]; // never goes back
    shown = std::max(shown, std::clamp(fraction, 0.0, 1.0));
    if (std::string text = barTextLocked(); text != drawn_)
        drawBar(std::move(text));
}

void BatchReport::rendered(const QString& input, const QString& output, int64_t milliseconds,
                           int job) {
    std::lock_guard lock(mutex_);
    inFlight_.erase(job);
    ++rendered_;
    if (json_) {
        clearBar();
        jsonLine(input, output, "rendered", QString(), milliseconds);
    } else if (!bar_) {
        std::fprintf(stdout, "%s -> %s\n", LogText(input, outTerminal_).c_str(),
                     LogText(output, outTerminal_).c_str());
        std::fflush(stdout);
    }
    if (bar_)
        drawBar();
}

void BatchReport::skipped(const QString& input, const QString& output, int job) {
    std::lock_guard lock(mutex_);
    inFlight_.erase(job);
    ++skipped_;
    if (json_) {
        clearBar();
        jsonLine(input, output, "skipped", QStringLiteral("the output exists"), 0);
    } else if (!bar_) {
        std::fprintf(stdout, "%s -> %s (exists, skipped)\n", LogText(input, outTerminal_).c_str(),
                     LogText(output, outTerminal_).c_str());
        std::fflush(stdout);
    }
    if (bar_)
        drawBar();
}

void BatchReport::failed(const QString& input, const QString& output, const QString& message,
                         int64_t milliseconds, int job) {
    std::lock_guard lock(mutex_);
    inFlight_.erase(job);
    ++failed_;
    clearBar();
    if (json_)
        jsonLine(input, output, "failed", message, milliseconds);
    std::fprintf(stderr, "kestrova-cli: %s\n", LogText(message, errTerminal_).c_str());
    std::fflush(stderr);
    if (bar_)
        drawBar();
}

void BatchReport::finish(int64_t milliseconds, int notAttempted) {
    std::lock_guard lock(mutex_);
    clearBar();
    if (json_) {
        std::fprintf(stdout,
                     "{\"summary\":true,\"photos\":%d,\"rendered\":%d,\"skipped\":%d,"
                     "\"failed\":%d,\"not_attempted\":%d,\"milliseconds\":%lld}\n",
                     total_, rendered_, skipped_, failed_, notAttempted,
                     static_cast<long long>(milliseconds));
    } else {
        std::string line = std::to_string(rendered_) + " rendered, ";
        if (skipped_ > 0)
            line += std::to_string(skipped_) + " skipped, ";
        line += std::to_string(failed_) + " failed";
        if (notAttempted > 0)
            line += ", " + std::to_string(notAttempted) + " not attempted";
        std::fprintf(stdout, "%s\n", line.c_str());
    }
    std::fflush(stdout);
}

int BatchReport::failedCount() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

int BatchReport::doneCount() const {
    std::lock_guard lock(mutex_);
    return rendered_ + skipped_ + failed_;
}

std::string BatchReport::forLog(const QString& s) const {
    return LogText(s, errTerminal_);
}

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
    std::lock_guard lock(mutex_);
    return barTextLocked();
}

std::string BatchReport::barTextLocked() const {
    constexpr int kWidth = 30;
    const int done = rendered_ + skipped_ + failed_;
    double part = done;
    for (const auto& [job, fraction] : inFlight_)
        part += fraction;
    const double whole = total_ > 0 ? std::min(1.0, part / total_) : 1.0;
    const int filled = int(whole * kWidth);
    std::string bar(size_t(filled), '#');
    bar.append(size_t(kWidth - filled), '.');
    char text[128];
    if (failed_)
        std::snprintf(text, sizeof text, "[%s] %d/%d %d%% (%d failed)", bar.c_str(), done, total_,
                      int(whole * 100), failed_);
    else
        std::snprintf(text, sizeof text, "[%s] %d/%d %d%%", bar.c_str(), done, total_,
                      int(whole * 100));
    return text;
}

void BatchReport::drawBar(std::string text) {
    drawn_ = text.empty() ? barTextLocked() : std::move(text);
    std::fprintf(stderr, "\r\033[K%s", drawn_.c_str());
    std::fflush(stderr);
}

void BatchReport::clearBar() {
    if (bar_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_.clear();
    }
}
