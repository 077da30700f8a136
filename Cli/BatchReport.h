// What a batch tells its user while it runs: a line per photo (or, with
// --json, one JSON object per photo and a summary object at the end, for the
// logs of a job engine) on standard output, failures on standard error, and a
// progress bar on standard error when it is a terminal. The bar counts the
// photos done and the part done of those in flight. Safe to call from the
// job threads.
#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

class BatchReport {
  public:
    BatchReport(int total, bool json, bool bar);

    void start();
    // Whether the bar is shown, so that progress() is worth calling.
    bool showsProgress() const { return m_bar; }
    // Photo `job` (any number that names it while it is in flight) is
    // `fraction` (0 to 1) done; the bar is redrawn when what it shows changes.
    void progress(int job, double fraction);
    // `job`, when not -1, is the number given to progress(): the photo is no
    // longer in flight.
    void rendered(const QString& input, const QString& output, int64_t milliseconds, int job = -1);
    // An output that exists already counts as done (--skip-existing).
    void skipped(const QString& input, const QString& output, int job = -1);
    void failed(const QString& input, const QString& output, const QString& message,
                int64_t milliseconds, int job = -1);
    // `notAttempted` photos were left undone because the run stopped.
    void finish(int64_t milliseconds, int notAttempted = 0);
    int failedCount() const;
    // Photos rendered, skipped or failed so far.
    int doneCount() const;
    // s as a line of this report's text shows it.
    std::string forLog(const QString& s) const;
    // The bar as it is drawn now (without the control codes that redraw it).
    std::string barText() const;

  private:
    void jsonLine(const QString& input, const QString& output, const char* status,
                  const QString& message, int64_t milliseconds);
    void drawBar(std::string text = {}); // the bar's text when already made
    void clearBar();
    std::string barTextLocked() const;

    mutable std::mutex m_mutex;
    const bool m_outTerminal; // standard output is a terminal
    const bool m_errTerminal; // standard error is
    const int m_total;
    const bool m_json;
    const bool m_bar;
    int m_rendered = 0;
    int m_skipped = 0;
    int m_failed = 0;
    std::map<int, double> m_inFlight; // the part done of each photo in flight
    std::string m_drawn;              // the bar last drawn
};

// s as a JSON string literal (quotes included), UTF-8. The bytes of a file
// name that are not UTF-8 (held as Platform::PathBytes describes) are written
// as the escapes \udc80 to \udcff, one per byte, which no UTF-8 text yields:
// a reader that maps them back (Python's "surrogateescape") has the bytes.
std::string JsonString(const QString& s);
// s as a log line shows it. For a terminal, control characters (C0, DEL, C1)
// and bytes that are not UTF-8 are written as \xNN, so a file name cannot
// move the cursor, recolour or retitle the terminal; elsewhere the name's own
// bytes, as the system has them.
std::string LogText(const QString& s, bool terminal);
// LogText for what is written to `stream`.
std::string LogTextFor(FILE* stream, const QString& s);
