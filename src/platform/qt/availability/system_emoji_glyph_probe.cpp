/*
 * Answers whether a text comes out as one colour glyph by laying it out with Qt and inspecting the
 * glyph runs, and builds a string that changes when the emoji font files do. The layout part works
 * on its own copy of the font and shares only the cache of colour table answers, which a mutex
 * guards. The fingerprint part does not touch that state: it walks the font folders on disk each
 * time it is called.
 */
#include "platform/qt/availability/system_emoji_glyph_probe.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTextLayout>

namespace tavlo {

namespace {

bool readsColorTable(const QRawFont &font) {
    // Any one of these tables is enough. Table tags are four characters long, so the space that
    // ends the last one is part of its name.
    for (const char *table : {"CBDT", "COLR", "sbix", "SVG "}) {
        if (!font.fontTable(table).isEmpty()) {
            return true;
        }
    }
    return false;
}

std::vector<std::filesystem::path> fontFolders() {
    std::vector<std::filesystem::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is ignored and the default under HOME is used in its place, so the
    // folders never depend on the working directory.
    if (dataHome != nullptr && dataHome[0] == '/') {
        folders.emplace_back(std::filesystem::path(dataHome) / "fonts");
    } else if (home != nullptr && home[0] == '/') {
        folders.emplace_back(std::filesystem::path(home) / ".local/share/fonts");
    }
    if (home != nullptr && home[0] == '/') {
        folders.emplace_back(std::filesystem::path(home) / ".fonts");
    }
    return folders;
}

bool looksLikeEmojiFont(const std::filesystem::path &path) {
    auto name = path.filename().string();
    // The parameter is unsigned char because tolower is undefined for negative values, which the
    // bytes of a non-ASCII file name can have.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("emoji") != std::string::npos;
}

} // namespace

struct SystemEmojiGlyphProbe::Impl {
    QFont font; // copied per layout; copies share data through atomic reference counts
    // Whether a font (family and style) has a colour table, asked once per font: reading a table
    // copies all of it, megabytes for a colour emoji font.
    std::mutex mutex;
    std::map<QString, bool> isColorFont; // guarded by mutex

    bool hasColorTable(const QRawFont &rawFont) {
        const auto key = rawFont.familyName() + QChar(u'\n') + rawFont.styleName();
        {
            const std::lock_guard lock(mutex);
            if (const auto found = isColorFont.find(key); found != isColorFont.end()) {
                return found->second;
            }
        }
        // Read with the mutex released, so a large table does not hold up other threads. Two
        // threads may both read the same font; emplace then keeps the first answer, which is equal
        // to the second.
        const bool answer = readsColorTable(rawFont);
        const std::lock_guard lock(mutex);
        isColorFont.emplace(key, answer);
        return answer;
    }
};

SystemEmojiGlyphProbe::SystemEmojiGlyphProbe() : impl_(std::make_unique<Impl>()) {
    // The UI font stays second so characters the emoji font lacks still get a glyph (and fail).
    impl_->font.setFamilies({QString::fromUtf8(kEmojiFontFamily.data(),
                                               static_cast<qsizetype>(kEmojiFontFamily.size())),
                             QFont().family()});
    impl_->font.setPointSizeF(kPointSize);
}

SystemEmojiGlyphProbe::~SystemEmojiGlyphProbe() = default;

bool SystemEmojiGlyphProbe::rendersAsSingleColorGlyph(std::string_view text) const {
    auto string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // U+2764 U+FE0F is measured as U+2764 alone, and a text of nothing but U+FE0F is left empty
    // and refused below.
    string.remove(QChar(0xFE0F));
    if (string.isEmpty()) {
        return false;
    }
    QTextLayout layout(string, QFont(impl_->font));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    if (runs.size() != 1) {
        return false;
    }
    const auto glyphs = runs.front().glyphIndexes();
    // Two glyphs mean the font did not join the sequence into one picture; index 0 is the font's
    // missing glyph.
    if (glyphs.size() != 1 || glyphs.front() == 0) {
        return false;
    }
    return impl_->hasColorTable(runs.front().rawFont());
}

std::string SystemEmojiGlyphProbe::fontFingerprint() const {
    std::vector<std::string> files;
    for (const auto &folder : fontFolders()) {
        std::error_code error;
        auto it = std::filesystem::recursive_directory_iterator(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        // A folder that does not exist sets the error at construction and is skipped. An error
        // during the walk ends it for this folder only, and the files found so far stay in the
        // list.
        for (; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            std::error_code fileError;
            if (!it->is_regular_file(fileError) || !looksLikeEmojiFont(it->path())) {
                continue;
            }
            const auto size = it->file_size(fileError);
            const auto modified = it->last_write_time(fileError);
            if (fileError) {
                continue;
            }
            files.push_back(it->path().string() + ":" + std::to_string(size) + ":" +
                            std::to_string(modified.time_since_epoch().count()));
        }
    }
    if (files.empty()) {
        return {}; // unknown fonts: measure every time rather than trust a stale answer
    }
    // Directory order is unspecified, so without sorting the same files could give different
    // fingerprints.
    std::sort(files.begin(), files.end());
    std::string fingerprint = "qt" QT_VERSION_STR;
    for (const auto &file : files) {
        fingerprint += "|" + file;
    }
    return fingerprint;
}

} // namespace tavlo
