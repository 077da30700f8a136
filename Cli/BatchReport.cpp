#include "BatchReport.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

std::string JsonString(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    std::string out;
    out.reserve(size_t(utf8.size()) + 2);
    out += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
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
            if (c < 0x20 || c == 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return out;
}

BatchReport::BatchReport(int total, bool json, bool bar) : total_(total), json_(json), bar_(bar) {}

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
        std::fprintf(stdout, "%s -> %s\n", qPrintable(input), qPrintable(output));
        std::fflush(stdout);
    }
    if (bar_)
        drawBar();
}

void BatchReport::skipped(const QString& input, const QString& output) {
    std::lock_guard lock(mutex_);
    ++skipped_;
    if (json_) {
        clearBar();
        jsonLine(input, output, "skipped", QStringLiteral("the output exists"), 0);
    } else if (!bar_) {
        std::fprintf(stdout, "%s -> %s (exists, skipped)\n", qPrintable(input), qPrintable(output));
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
    std::fprintf(stderr, "kestrova-cli: %s\n", qPrintable(message));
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
    return s.toLocal8Bit().toStdString();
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
