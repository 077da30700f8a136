// The generator's output folder and its stages.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

class SxImageRgbaBytes;

namespace resgen {

// Writes files under the resource folder (each write atomic, through the
// codecs) and remembers every name written, so that files left from an older
// generation can be removed from the generator's own folders.
class Writer {
  public:
    explicit Writer(std::string root);
    const std::string& root() const { return m_root; }
    // rel is relative to the root; the extension chooses JPEG or PNG.
    bool save(const std::string& rel, const SxImageRgbaBytes& img, float jpegQuality = 0.9f);
    bool saveText(const std::string& rel, const std::string& text);
    void fail(const std::string& message);
    bool failed() const { return m_failed; }
    // Removes files under folder (relative to the root) not written this run.
    void removeStale(const std::string& folder);
    // --times: each job reports how long it took.
    bool reportTimes = false;

  private:
    std::string m_root;
    std::mutex m_mutex;
    std::set<std::string> m_written;
    bool m_failed = false;
};

// Stage 2: factory presets and preset-browser tiles, rendered by the looks
// with the textures already in the output folder. Answers false when no
// sample folder is given; a file that cannot be written fails `out`.
// `tiles` receives the preset-browser tile of every registered look (its
// presetPreviewImageName(), relative to the root), in registry order.
bool RunPresetStage(Writer& out, const std::string& samplesDir, std::vector<std::string>* tiles);

} // namespace resgen
