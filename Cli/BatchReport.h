// What a batch tells its user while it runs: a line per photo (or, with
// --json, one JSON object per photo and a summary object at the end, for the
// logs of a job engine) on standard output, failures on standard error, and a
// progress bar on standard error when it is a terminal. Safe to call from the
// job threads.
#pragma once

#include <QString>

#include <cstdint>
#include <mutex>

class BatchReport {
  public:
    BatchReport(int total, bool json, bool bar);

    void start();
    void rendered(const QString& input, const QString& output, int64_t milliseconds);
    // An output that exists already counts as done (--skip-existing).
    void skipped(const QString& input, const QString& output);
    void failed(const QString& input, const QString& output, const QString& message,
                int64_t milliseconds);
    void finish(int64_t milliseconds);
    int failedCount() const;

  private:
    void jsonLine(const QString& input, const QString& output, const char* status,
                  const QString& message, int64_t milliseconds);
    void drawBar();
    void clearBar();

    mutable std::mutex mutex_;
    const int total_;
    const bool json_;
    const bool bar_;
    int rendered_ = 0;
    int skipped_ = 0;
    int failed_ = 0;
};

// s as a JSON string literal (quotes included), UTF-8.
std::string JsonString(const QString& s);
