// The window's memory of the look each photo was last saved with: the photo's
// path, a digest of its bytes (so a photo replaced under the same name is not
// taken for the one saved) and the look record written into the saved file.
// Kept in one small file in the application-support folder, newest first and
// at most kMaxRememberedLooks photos and 4 MiB; a file that cannot be read is taken as
// an empty memory.
#pragma once

#include <QString>

#include <map>
#include <optional>
#include <string>

inline constexpr int kMaxRememberedLooks = 200;

// The SHA-256 of the file's bytes in hex, or empty when it cannot be read.
QString PhotoContentDigest(const QString& path);

// Where the memory is kept: application support / "RememberedLooks.json".
QString RememberedLooksPath();

struct RememberedLook {
    QString digest; // of the photo's bytes when it was saved
    std::map<std::string, std::string> record;
};

// The look remembered for the photo at `path`, whatever its digest.
std::optional<RememberedLook> RememberedLookOf(const QString& path);
// Remembers `record` for the photo at `path` with the bytes of `digest`,
// replacing what was remembered for that path; the oldest photos are
// forgotten past kMaxRememberedLooks or 4 MiB. False with *error when the memory
// cannot be written.
bool RememberLook(const QString& path, const QString& digest,
                  const std::map<std::string, std::string>& record, QString* error = nullptr);
