/*
 * Turns the text of an RSS release feed into a list of releases, or into a message saying why it
 * was rejected. One pass over the XML tokens gathers the fields of the open item, and at the
 * item's end tag release() checks them and the result joins the list. One bad item rejects the
 * whole feed, so the caller gets all items in document order or none. Unknown elements are passed
 * over.
 */
#include "platform/qt/update/qt_release_feed_parser.h"

#include <charconv>
#include <optional>

#include <QByteArray>
#include <QXmlStreamReader>

namespace tavlo {

namespace {

constexpr std::size_t kMaxFieldLength = 2048;

std::optional<std::int64_t> wholeNumber(const std::string &text) {
    std::int64_t value = 0;
    const auto *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit and reports overflow, so the whole
    // text must have been used. "42" gives 42, while "42b", "+42", "0" and "-3" give nothing.
    if (text.empty() || error != std::errc() || stop != end || value < 1) {
        return std::nullopt;
    }
    return value;
}

// Unset means the element did not appear; set but empty means it appeared without text. release()
// accepts a missing channel but not an empty one.
struct ItemFields {
    std::optional<std::string> build, version, channel, link;
};

Expected<FeedRelease, std::string> release(const ItemFields &fields) {
    if (!fields.build || !fields.version || !fields.link) {
        return makeUnexpected(std::string("an item lacks its build, version or link"));
    }
    const auto build = wholeNumber(*fields.build);
    if (!build) {
        return makeUnexpected(std::string("an item's build is not a whole number"));
    }
    if (fields.version->empty() || (fields.channel && fields.channel->empty())) {
        return makeUnexpected(std::string("an item has an empty version or channel"));
    }
    return FeedRelease{*build, *fields.version, fields.channel, *fields.link};
}

} // namespace

Expected<std::vector<FeedRelease>, std::string> parseReleaseFeed(std::string_view feed) {
    QXmlStreamReader reader(
        QByteArray(feed.data(), static_cast<qsizetype>(feed.size())));
    const auto ns = QString::fromUtf8(kReleaseFeedNamespace.data(),
                                      static_cast<qsizetype>(kReleaseFeedNamespace.size()));
    std::vector<FeedRelease> releases;
    std::optional<ItemFields> item;
    // Number of elements now open. The root is at 1, the only depth at which the name must be rss.
    int depth = 0;
    bool sawRss = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // Predefined entities such as &amp; arrive as ordinary characters and do not end up here.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            return makeUnexpected(std::string("document type declarations are not accepted"));
        }
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (item && reader.name() == u"item" && reader.namespaceUri().isEmpty()) {
                auto parsed = release(*item);
                if (!parsed) {
                    return makeUnexpected(parsed.error());
                }
                releases.push_back(std::move(*parsed));
                item.reset();
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        ++depth;
        const auto name = reader.name();
        if (depth == 1) {
            if (name != u"rss") {
                return makeUnexpected(std::string("the document is not an RSS feed"));
            }
            sawRss = true;
            continue;
        }
        if (name == u"item" && reader.namespaceUri().isEmpty()) {
            // item stays set until its end tag, so a set one here means an item inside an item.
            // The limit counts finished items, so the first one too many fails at its start tag.
            if (item || releases.size() >= kMaxReleaseFeedItems) {
                return makeUnexpected(std::string("nested or too many items"));
            }
            item.emplace();
            continue;
        }
        if (!item) {
            continue;
        }
        std::optional<std::string> *field = nullptr;
        if (reader.namespaceUri() == ns) {
            if (name == u"build") {
                field = &item->build;
            } else if (name == u"version") {
                field = &item->version;
            } else if (name == u"channel") {
                field = &item->channel;
            }
        } else if (reader.namespaceUri().isEmpty() && name == u"link") {
            field = &item->link;
        }
        // Only this start tag is passed over: the loop still visits the element's children, and a
        // known field among them counts for the item.
        if (field == nullptr) {
            continue;
        }
        // A child element inside a field raises a reader error, which leads to the error answer
        // after the loop.
        const auto text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        --depth; // readElementText consumed the end element
        if (reader.hasError()) {
            break;
        }
        // A field seen before counts as repeated even if it was empty. The length is taken before
        // trimming, and exactly kMaxFieldLength still passes.
        if (field->has_value() || static_cast<std::size_t>(text.size()) > kMaxFieldLength) {
            return makeUnexpected(std::string("an item repeats a field or holds an overlong one"));
        }
        *field = text.trimmed().toStdString();
    }
    // atEnd() also turns true on an error, so a feed cut off midway leaves the loop with some
    // releases collected. This check keeps them from being returned as a full list.
    if (reader.hasError()) {
        return makeUnexpected("not well-formed XML: " + reader.errorString().toStdString());
    }
    if (!sawRss) {
        return makeUnexpected(std::string("the document is empty"));
    }
    return releases;
}

} // namespace tavlo
