/*
 * Turns typed reads and writes of table entries into string-keyed preference calls: reads through
 * Setting carry the entry's default along, while list reads, on-disk reads and all writes pass
 * only the key.
 */
#include "Settings.h"

#include "Platform.h"

#include <iterator>

namespace Platform {
namespace {

constexpr SettingKey kAll[] = {
    Settings::kMaxPixels,
    Settings::kApplyOrientation,
    Settings::kResourceByteShift,
    Settings::kProductsUrl,
    Settings::kInfoUrl,
    Settings::kLastDirectory,
    Settings::kLastDirectoryForSave,
    Settings::kRecentFiles,
    Settings::kPresetVersion,
    Settings::kKeepMetadata,
    Settings::kKeepLocation,
    Settings::kJpegQuality,
    Settings::kWindowGeometry,
    Settings::kWindowState,
    Settings::kPresetPreviews,
    Settings::kLanguage,
};

QString Key(const SettingKey& key) {
    return QString::fromLatin1(key.name);
}

QVariant Default(const SettingKey& key) {
    // An empty default becomes an invalid QVariant, which SettingReal tests for to substitute 0.0.
    if (!*key.defaultValue)
        return {};
    return QString::fromUtf8(key.defaultValue);
}

} // namespace

std::span<const SettingKey> AllSettings() {
    // The span views a static array, so it stays valid for the whole run.
    return kAll;
}

QString SettingText(const SettingKey& key) {
    return Setting(Key(key), Default(key)).toString();
}

int64_t SettingInteger(const SettingKey& key, bool* ok) {
    bool read = false;
    const qlonglong value = Setting(Key(key), Default(key)).toLongLong(&read);
    if (ok)
        *ok = read;
    return read ? int64_t(value) : 0;
}

double SettingReal(const SettingKey& key) {
    return Setting(Key(key), Default(key).isValid() ? Default(key) : QVariant(0.0)).toDouble();
}

bool SettingFlag(const SettingKey& key) {
    // For text, QVariant counts only empty, "0" and "false" as false, so "no" reads as true.
    return Setting(Key(key), Default(key)).toBool();
}

void SetSettingText(const SettingKey& key, const QString& value) {
    SetPreferenceString(Key(key), value);
}

void SetSettingReal(const SettingKey& key, double value) {
    SetPreferenceReal(Key(key), value);
}

double SettingRealOnDisk(const SettingKey& key) {
    // The key must have no '/': kPresetVersion qualifies, "Saving/JpegQuality" does not. Text that
    // is no number also gives 0.
    return PreferenceOnDisk(Key(key)).toDouble();
}

QStringList SettingList(const SettingKey& key) {
    return PreferenceStringList(Key(key));
}

void SetSettingList(const SettingKey& key, const QStringList& values) {
    SetPreferenceStringList(Key(key), values);
}

} // namespace Platform
