/*
 * Finds the type and size of files on disk and reads them up to a bound, reporting file errors as
 * an empty optional. Both type lookups convert the path for Qt, ask the MIME database and pass the
 * answer through fileType(), which also supplies the image flag. A separate function turns a
 * loaded attachment into its display line.
 */
#include "feedback/view/system_feedback_attachment_files.h"

#include <fstream>
#include <system_error>

#include <QFile>
#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>

namespace tavlo {

namespace {

bool isImageType(const QMimeType &type) {
    if (type.name().startsWith(QStringLiteral("image/"))) {
        return true;
    }
    const auto ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(), [](const QString &name) {
        return name.startsWith(QStringLiteral("image/"));
    });
}

std::optional<FeedbackFileType> fileType(const QMimeType &type) {
    // The default type, application/octet-stream, is the database's answer when nothing matches,
    // so it counts as unknown here.
    if (!type.isValid() || type.isDefault()) {
        return std::nullopt;
    }
    return FeedbackFileType{type.name().toStdString(), isImageType(type)};
}

// Hands the path's native bytes to Qt's own file name decoding, so that Qt can open the same file
// from the resulting string.
QString qtPath(const std::filesystem::path &file) {
    return QFile::decodeName(QByteArray::fromStdString(file.native()));
}

} // namespace

std::optional<FeedbackFileType>
SystemFeedbackAttachmentFiles::typeByContent(const std::filesystem::path &file) const {
    std::error_code error;
    // Follows symbolic links, so a link to a file passes while a directory or a missing file stops
    // here. The error_code overload gives false where the other would throw.
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return fileType(QMimeDatabase().mimeTypeForFile(qtPath(file), QMimeDatabase::MatchContent));
}

std::optional<FeedbackFileType>
SystemFeedbackAttachmentFiles::typeByExtension(const std::filesystem::path &file) const {
    // Looks at the name alone, so the file need not exist.
    return fileType(QMimeDatabase().mimeTypeForFile(qtPath(file), QMimeDatabase::MatchExtension));
}

std::optional<std::uint64_t>
SystemFeedbackAttachmentFiles::size(const std::filesystem::path &file) const {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    if (error) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>>
SystemFeedbackAttachmentFiles::read(const std::filesystem::path &file,
                                    std::uint64_t maxBytes) const {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data;
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<char> chunk(kChunk);
    // Read in chunks up to one byte past the bound: a file that grew since it was measured is
    // refused rather than read whole.
    while (stream) {
        stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // A short last chunk also sets failbit, so the count, not the stream state, tells how much
        // arrived. An empty file gives an empty vector, not a failure.
        const auto got = static_cast<std::size_t>(stream.gcount());
        data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        // Exactly maxBytes is accepted. With a bound of 100000 the first 65536 bytes pass, and a
        // full second chunk makes 131072 and ends the read.
        if (data.size() > maxBytes) {
            return std::nullopt;
        }
    }
    // Reaching the end sets failbit too, so bad() is what tells a read error from a normal end.
    if (stream.bad()) {
        return std::nullopt;
    }
    return data;
}

QString feedbackAttachmentMetadata(const FeedbackAttachment &attachment) {
    const auto type = attachment.contentType && !attachment.contentType->empty()
                          ? QString::fromStdString(*attachment.contentType)
                          : QStringLiteral("image file");
    // In an English locale 1500000 bytes of image/png read "image/png • 1.5 MB".
    const auto bytes = static_cast<qint64>(attachment.data.size());
    // File sizes count in powers of 1000, as file managers show them.
    const auto size = bytes == 0 ? QStringLiteral("Zero bytes")
                                 : QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    return type + QStringLiteral(" \u2022 ") + size;
}

} // namespace tavlo
