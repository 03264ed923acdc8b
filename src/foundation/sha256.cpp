#include "foundation/sha256.h"

#include <glib.h>

namespace tavlo {

// GLib's digest: the library is loaded anyway, where a cryptography library would be mapped (and
// its tables relocated) for this one hash.
std::string sha256Hex(std::string_view bytes) {
    gchar *digest = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar *>(bytes.data()), bytes.size());
    std::string text(digest != nullptr ? digest : "");
    g_free(digest);
    return text;
}

} // namespace tavlo
