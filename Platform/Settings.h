// Every key of the settings file (~/.config/Kestrova/Kestrova.ini), with its
// type, its default and what it means, in one table. The program reads and
// writes settings only through these entries; the README's list of settings
// is checked against the table by the platform tests.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

namespace Platform {

struct SettingKey {
    const char* name;         // the key in the settings file, e.g. "Images/MaxPixels"
    const char* type;         // "integer", "real", "folder" or "web address"
    const char* defaultValue; // as the file would hold it; empty: none
    const char* meaning;      // one line for the README
};

namespace Settings {

inline constexpr SettingKey kMaxPixels{
    "Images/MaxPixels", "integer", "400000000",
    "photos with more pixels are refused before any pixel memory is taken"};
inline constexpr SettingKey kApplyOrientation{
    "Images/ApplyOrientation", "true or false", "true",
    "photos are turned upright by their orientation tag as they are opened"};
inline constexpr SettingKey kResourceByteShift{
    "Images/ResourceByteShift", "integer", "90",
    "byte shift undone when a shipped resource is stored in its scrambled form"};
inline constexpr SettingKey kProductsUrl{"Web/ProductsUrl", "web address",
                                         "https://kestrova.example.org/products",
                                         "the page Help > More from the Makers opens"};
inline constexpr SettingKey kInfoUrl{"Web/InfoUrl", "web address",
                                     "https://kestrova.example.org/linux",
                                     "the page Help > Kestrova on the Web opens"};
inline constexpr SettingKey kLastDirectory{"LastDirectory", "folder", "",
                                           "the folder the open dialog last opened from"};
inline constexpr SettingKey kLastDirectoryForSave{"LastDirectoryForSave", "folder", "",
                                                  "the folder the last save wrote its file into"};
inline constexpr SettingKey kRecentFiles{
    "RecentFiles", "list of files", "",
    "the photos File > Open Recent lists, newest first (at most ten)"};
inline constexpr SettingKey kPresetVersion{
    "PresetVersion", "real", "",
    "the application version whose factory presets were last copied into the preset folders"};

inline constexpr SettingKey kKeepMetadata{
    "Saving/KeepMetadata", "true or false", "",
    "the save dialog's choice to keep the photo's metadata (kept unless false)"};
inline constexpr SettingKey kKeepLocation{
    "Saving/KeepLocation", "true or false", "",
    "the save dialog's choice to keep the photo's location (kept unless false)"};
inline constexpr SettingKey kJpegQuality{
    "Saving/JpegQuality", "real", "1",
    "the JPEG quality the save dialog offers, the one last confirmed for a JPEG (0 to 1)"};
inline constexpr SettingKey kWindowGeometry{"MainWindow/Geometry", "window layout", "",
                                            "the main window's size and place (base64)"};
inline constexpr SettingKey kWindowState{"MainWindow/State", "window layout", "",
                                         "where the floating panel was docked (base64)"};

inline constexpr SettingKey kPresetPreviews{
    "View/PresetPreviews", "true or false", "true",
    "the preset browser pictures each preset on the open photo (View > Preset Previews on This "
    "Photo)"};

inline constexpr SettingKey kLanguage{"Interface/Language", "language", "",
                                      "the window's language (de, fr, en); empty: the system's "
                                      "(LANGUAGE, LC_ALL, LC_MESSAGES, LANG)"};

} // namespace Settings

// Every key, in the order the README lists them.
std::span<const SettingKey> AllSettings();

// --- Reading and writing through the table ----------------------------------
// The stored text, else the key's default (empty when it has none).
QString SettingText(const SettingKey& key);
// The stored number, else the key's default; `ok` is false (and 0 answered)
// when neither reads as a number.
int64_t SettingInteger(const SettingKey& key, bool* ok = nullptr);
double SettingReal(const SettingKey& key); // 0 without a stored or default value
bool SettingFlag(const SettingKey& key);   // "true"/"false" (or 1/0); false without either
void SetSettingText(const SettingKey& key, const QString& value);
void SetSettingReal(const SettingKey& key, double value);
// The stored number as the settings file on disk holds it now (another
// process may have stored it since this one read the file); 0 when absent.
double SettingRealOnDisk(const SettingKey& key);
// A list of strings (recent files); empty when absent.
QStringList SettingList(const SettingKey& key);
void SetSettingList(const SettingKey& key, const QStringList& values);

} // namespace Platform
