#include "platform/linux/atspi/atspi_accessibility.h"

#include "foundation/text.h"

#include <atspi/atspi.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavlo {

namespace {

using Seconds = AccessibilitySeconds;

constexpr int kMaximumAncestorWalk = 8;
// Answers from other applications are untrusted: a claimed size beyond these is not read at all.
constexpr gint kMaximumTextLength = 4'000'000;
constexpr gint kMaximumApplications = 512;
constexpr auto kWalkReadTimeout = std::chrono::milliseconds{20};

// An owned GObject reference.
template <class T> class GRef {
public:
    GRef() = default;
    explicit GRef(T *adopted) : p_(adopted) {}
    GRef(const GRef &other) : p_(other.p_) {
        if (p_) {
            g_object_ref(p_);
        }
    }
    GRef(GRef &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    GRef &operator=(GRef other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~GRef() {
        if (p_) {
            g_object_unref(p_);
        }
    }
    [[nodiscard]] T *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T *p_ = nullptr;
};

// A GError slot that frees what it holds.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot &) = delete;
    ErrorSlot &operator=(const ErrorSlot &) = delete;
    ~ErrorSlot() { clear(); }
    GError **out() {
        clear();
        return &error_;
    }
    [[nodiscard]] bool failed() const { return error_ != nullptr; }
    [[nodiscard]] std::string message() const { return error_ && error_->message ? error_->message : ""; }

private:
    void clear() {
        if (error_) {
            g_error_free(error_);
            error_ = nullptr;
        }
    }
    GError *error_ = nullptr;
};

std::optional<std::string> takeString(gchar *text) {
    if (!text) {
        return std::nullopt;
    }
    std::string out(text);
    g_free(text);
    return out;
}

std::string busName(AtspiAccessible *accessible) {
    const auto *object = reinterpret_cast<AtspiObject *>(accessible);
    return object && object->app && object->app->bus_name ? object->app->bus_name : "";
}

std::string objectPath(AtspiAccessible *accessible) {
    const auto *object = reinterpret_cast<AtspiObject *>(accessible);
    return object && object->path ? object->path : "";
}

void setTimeout(std::chrono::milliseconds timeout) {
    const auto ms = static_cast<gint>(std::max<std::int64_t>(1, timeout.count()));
    atspi_set_timeout(ms, ms);
}

struct States {
    GRef<AtspiStateSet> set;
    [[nodiscard]] bool has(AtspiStateType state) const { return set && atspi_state_set_contains(set.get(), state); }
};

States statesOf(AtspiAccessible *accessible) { return {GRef<AtspiStateSet>(atspi_accessible_get_state_set(accessible))}; }

// The long-established role names the rules are written in.
std::string axRole(AtspiRole role, const States &states) {
    switch (role) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_TERMINAL:
        if (!states.has(ATSPI_STATE_EDITABLE)) {
            return "AXStaticText";
        }
        return states.has(ATSPI_STATE_MULTI_LINE) || role == ATSPI_ROLE_DOCUMENT_TEXT ? "AXTextArea" : "AXTextField";
    case ATSPI_ROLE_PASSWORD_TEXT:
        return "AXTextField";
    case ATSPI_ROLE_COMBO_BOX:
        return "AXComboBox";
    case ATSPI_ROLE_APPLICATION:
        return "AXApplication";
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return "AXButton";
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
        return "AXImage";
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
        return "AXMenuButton";
    case ATSPI_ROLE_CHECK_BOX:
        return "AXCheckBox";
    case ATSPI_ROLE_RADIO_BUTTON:
        return "AXRadioButton";
    case ATSPI_ROLE_SLIDER:
        return "AXSlider";
    case ATSPI_ROLE_SCROLL_BAR:
        return "AXScrollBar";
    case ATSPI_ROLE_SCROLL_PANE:
        return "AXScrollArea";
    case ATSPI_ROLE_LINK:
        return "AXLink";
    case ATSPI_ROLE_MENU_BAR:
        return "AXMenuBar";
    case ATSPI_ROLE_MENU:
        return "AXMenu";
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
        return "AXMenuItem";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_HEADING:
        return "AXStaticText";
    case ATSPI_ROLE_PAGE_TAB_LIST:
        return "AXTabGroup";
    case ATSPI_ROLE_PAGE_TAB:
        return "AXTab";
    case ATSPI_ROLE_SPIN_BUTTON:
        return "AXIncrementor";
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
        return "AXTable";
    case ATSPI_ROLE_TREE:
        return "AXOutline";
    case ATSPI_ROLE_TABLE_ROW:
        return "AXRow";
    case ATSPI_ROLE_TABLE_CELL:
        return "AXCell";
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
        return "AXColumn";
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
        return "AXList";
    case ATSPI_ROLE_TOOL_BAR:
        return "AXToolbar";
    case ATSPI_ROLE_SPLIT_PANE:
    case ATSPI_ROLE_SEPARATOR:
        return "AXSplitter";
    case ATSPI_ROLE_PROGRESS_BAR:
        return "AXProgressIndicator";
    case ATSPI_ROLE_DOCUMENT_WEB:
        return states.has(ATSPI_STATE_EDITABLE) ? "AXTextArea" : "AXWebArea";
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
        return "AXWindow";
    default:
        break;
    }
    return "AXGroup";
}

} // namespace

// --- Shared state: the focus cache, toolkit units and observer registrations.

struct AtspiAccessibility::Impl : std::enable_shared_from_this<AtspiAccessibility::Impl> {
    enum class Unit { utf16, codePoints };

    struct Registration {
        std::uint64_t id;
        std::string bus;
        std::string path;    // empty: every focus change of the application
        bool focusChanges;
        NotificationCallback callback;
    };

    bool available = false;
    AtspiEventListener *listener = nullptr;
    std::map<std::string, GRef<AtspiAccessible>> focusCache; // by bus name
    std::map<std::string, std::int32_t> processByBus;
    std::map<std::string, Unit> unitByBus; // once an application's text told its unit
    std::vector<Registration> registrations;
    std::uint64_t nextRegistration = 0;

    static void onEvent(AtspiEvent *event, void *self) {
        static_cast<Impl *>(self)->handleEvent(event);
    }

    void handleEvent(AtspiEvent *event) {
        if (!event || !event->type || !event->source) {
            return;
        }
        const std::string_view type(event->type);
        const auto bus = busName(event->source);
        const auto path = objectPath(event->source);
        std::vector<NotificationCallback> callbacks;
        if (type.starts_with("object:state-changed:focused")) {
            if (event->detail1 == 1) {
                g_object_ref(event->source);
                focusCache[bus] = GRef<AtspiAccessible>(event->source);
                for (const auto &r : registrations) {
                    if (r.focusChanges && r.bus == bus) {
                        callbacks.push_back(r.callback);
                    }
                }
            } else if (const auto found = focusCache.find(bus);
                       found != focusCache.end() && objectPath(found->second.get()) == path) {
                focusCache.erase(found);
            }
        } else if (type.starts_with("object:text-caret-moved") || type.starts_with("object:text-selection-changed")) {
            for (const auto &r : registrations) {
                if (!r.focusChanges && r.bus == bus && r.path == path) {
                    callbacks.push_back(r.callback);
                }
            }
        }
        const auto notification = type.starts_with("object:state-changed") ? kAXFocusedUIElementChangedNotification
                                                                           : kAXSelectedTextChangedNotification;
        // Called after the scan: a callback may drop its own registration.
        for (const auto &callback : callbacks) {
            callback(notification);
        }
    }

    std::optional<std::int32_t> processOf(AtspiAccessible *application) {
        const auto bus = busName(application);
        if (const auto found = processByBus.find(bus); found != processByBus.end()) {
            return found->second;
        }
        ErrorSlot error;
        const auto pid = atspi_accessible_get_process_id(application, error.out());
        if (error.failed() || pid == 0) {
            return std::nullopt;
        }
        processByBus[bus] = static_cast<std::int32_t>(pid);
        return static_cast<std::int32_t>(pid);
    }

    GRef<AtspiAccessible> focusedIn(AtspiAccessible *application);
};

namespace {

using Impl = AtspiAccessibility::Impl;

// The text of an element with its offsets in both units.
struct TextSnapshot {
    std::string text;
    std::u16string units;
    std::u32string points;
    Impl::Unit unit = Impl::Unit::utf16;
    std::int64_t nativeCount = 0;

    [[nodiscard]] std::int64_t toNative(std::int64_t utf16) const {
        utf16 = std::clamp<std::int64_t>(utf16, 0, static_cast<std::int64_t>(units.size()));
        if (unit == Impl::Unit::utf16) {
            return utf16;
        }
        std::int64_t native = 0;
        for (std::int64_t i = 0; i < utf16; ++i) {
            const auto u = units[static_cast<std::size_t>(i)];
            native += (u >= 0xDC00 && u <= 0xDFFF) ? 0 : 1;
        }
        return native;
    }
    [[nodiscard]] std::int64_t toUtf16(std::int64_t native) const {
        if (unit == Impl::Unit::utf16) {
            return std::clamp<std::int64_t>(native, 0, static_cast<std::int64_t>(units.size()));
        }
        native = std::clamp<std::int64_t>(native, 0, static_cast<std::int64_t>(points.size()));
        std::int64_t utf16 = 0;
        for (std::int64_t i = 0; i < native; ++i) {
            utf16 += points[static_cast<std::size_t>(i)] > 0xFFFF ? 2 : 1;
        }
        return utf16;
    }
};

class AtspiElement final : public AccessibilityElement {
public:
    AtspiElement(std::shared_ptr<Impl> impl, GRef<AtspiAccessible> accessible, bool isApplication)
        : impl_(std::move(impl)), accessible_(std::move(accessible)), isApplication_(isApplication),
          bus_(busName(accessible_.get())), path_(objectPath(accessible_.get())) {}

    [[nodiscard]] AtspiAccessible *accessible() const { return accessible_.get(); }
    [[nodiscard]] const std::string &bus() const { return bus_; }
    [[nodiscard]] const std::string &path() const { return path_; }

    bool isSame(const AccessibilityElement &other) const override {
        const auto *element = dynamic_cast<const AtspiElement *>(&other);
        return element && element->bus_ == bus_ && element->path_ == path_;
    }
    std::size_t identityHash() const override { return std::hash<std::string>{}(bus_ + '\n' + path_); }
    bool setMessagingTimeout(Seconds timeout) override {
        setTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(timeout));
        return true;
    }

    std::optional<std::string> stringAttribute(std::string_view name) const override {
        ErrorSlot error;
        if (name == "AXRole") {
            const auto role = atspi_accessible_get_role(accessible(), error.out());
            if (error.failed()) {
                return std::nullopt;
            }
            return axRole(role, statesOf(accessible()));
        }
        if (name == "AXSubrole") {
            if (isSecure()) {
                return std::string("AXSecureTextField");
            }
            return std::nullopt;
        }
        if (name == "AXTitle") {
            return nonEmpty(takeString(atspi_accessible_get_name(accessible(), error.out())));
        }
        if (name == "AXDescription") {
            return nonEmpty(takeString(atspi_accessible_get_description(accessible(), error.out())));
        }
        if (name == "AXDOMIdentifier") {
            return objectAttribute("id");
        }
        return std::nullopt;
    }

    AccessibilityElementRef elementAttribute(std::string_view name) const override {
        if (name == "AXEditableAncestor" || name == "AXHighestEditableAncestor") {
            const bool highest = name == "AXHighestEditableAncestor";
            GRef<AtspiAccessible> found;
            g_object_ref(accessible());
            GRef<AtspiAccessible> current(accessible());
            for (int level = 0; level <= kMaximumAncestorWalk && current; ++level) {
                if (statesOf(current.get()).has(ATSPI_STATE_EDITABLE)) {
                    found = current;
                    if (!highest) {
                        break;
                    }
                }
                ErrorSlot error;
                current = GRef<AtspiAccessible>(atspi_accessible_get_parent(current.get(), error.out()));
            }
            return found ? wrap(found) : nullptr;
        }
        return nullptr;
    }

    std::optional<std::set<std::string>> attributeNames() const override {
        std::set<std::string> names{"AXRole", "AXTitle", "AXDescription", "AXParent", "AXChildren"};
        if (GRef<AtspiComponent>(atspi_accessible_get_component_iface(accessible()))) {
            names.insert({"AXPosition", "AXSize"});
        }
        if (GRef<AtspiText>(atspi_accessible_get_text_iface(accessible()))) {
            names.insert({"AXValue", "AXSelectedTextRange", "AXNumberOfCharacters", "AXStringForRange",
                          "AXBoundsForRange"});
        }
        if (objectAttribute("tag")) {
            // Web content: judged by its editable ancestor.
            names.insert({"AXDOMIdentifier", "AXDOMClassList", "AXEditableAncestor"});
        }
        return names;
    }

    std::optional<bool> isAttributeSettable(std::string_view name) const override {
        if (name == "AXSelectedTextRange") {
            return GRef<AtspiText>(atspi_accessible_get_text_iface(accessible())) && !isSecure();
        }
        if (name != "AXValue" && name != "AXSelectedText") {
            return false;
        }
        const bool editable = GRef<AtspiEditableText>(atspi_accessible_get_editable_text_iface(accessible())) &&
                              statesOf(accessible()).has(ATSPI_STATE_EDITABLE);
        return editable && !isSecure();
    }

    std::optional<std::string> value() const override {
        const auto snapshot = readText();
        return snapshot ? std::optional<std::string>(snapshot->text) : std::nullopt;
    }

    std::optional<TextRange> selectedTextRange() const override {
        const auto snapshot = readText();
        if (!snapshot) {
            return std::nullopt;
        }
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible()));
        ErrorSlot error;
        const auto caret = atspi_text_get_caret_offset(text.get(), error.out());
        if (error.failed() || caret < 0) {
            return std::nullopt;
        }
        if (atspi_text_get_n_selections(text.get(), error.out()) > 0 && !error.failed()) {
            if (AtspiRange *range = atspi_text_get_selection(text.get(), 0, error.out()); range) {
                const auto start = snapshot->toUtf16(std::min(range->start_offset, range->end_offset));
                const auto end = snapshot->toUtf16(std::max(range->start_offset, range->end_offset));
                g_free(range);
                if (end > start) {
                    return TextRange{start, end - start};
                }
            }
        }
        return TextRange{snapshot->toUtf16(caret), 0};
    }

    std::optional<ScreenRect> frame() const override {
        const GRef<AtspiComponent> component(atspi_accessible_get_component_iface(accessible()));
        if (!component) {
            return std::nullopt;
        }
        ErrorSlot error;
        return takeRect(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
    }

    AccessibilityElementRef parent() const override {
        ErrorSlot error;
        GRef<AtspiAccessible> parent(atspi_accessible_get_parent(accessible(), error.out()));
        return parent ? wrap(parent) : nullptr;
    }

    std::optional<std::string> url() const override {
        const GRef<AtspiDocument> document(atspi_accessible_get_document_iface(accessible()));
        if (!document) {
            return std::nullopt;
        }
        for (const char *key : {"DocURL", "URI"}) {
            ErrorSlot error;
            auto value = nonEmpty(takeString(
                atspi_document_get_document_attribute_value(document.get(), const_cast<gchar *>(key), error.out())));
            if (value) {
                return value;
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> string(TextRange range) const override {
        const auto snapshot = readText();
        if (!snapshot || range.location < 0 || range.length < 0) {
            return std::nullopt;
        }
        // Offsets from another application are clamped before any substring is taken.
        const auto size = static_cast<std::int64_t>(snapshot->units.size());
        if (range.location > size || range.length > size - range.location) {
            return std::nullopt;
        }
        return fromUtf16(std::u16string_view(snapshot->units)
                             .substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length)));
    }

    std::optional<ScreenRect> bounds(TextRange range) const override {
        const auto snapshot = readText();
        if (!snapshot || range.location < 0 || range.length < 0) {
            return std::nullopt;
        }
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible()));
        const auto start = snapshot->toNative(range.location);
        const auto end = snapshot->toNative(range.location + range.length);
        ErrorSlot error;
        if (range.length <= 1 || end - start <= 1) {
            auto rect = takeRect(atspi_text_get_character_extents(text.get(), static_cast<gint>(start),
                                                                  ATSPI_COORD_TYPE_SCREEN, error.out()));
            if (rect && range.length == 0) {
                rect->width = 0;
            }
            return rect;
        }
        return takeRect(atspi_text_get_range_extents(text.get(), static_cast<gint>(start), static_cast<gint>(end),
                                                     ATSPI_COORD_TYPE_SCREEN, error.out()));
    }

    // Lines are the text's own lines: the bus has no query for wrapped lines.
    std::optional<std::int64_t> line(std::int64_t index) const override {
        const auto snapshot = readText();
        if (!snapshot || index < 0) {
            return std::nullopt;
        }
        const auto end = std::min<std::size_t>(static_cast<std::size_t>(index), snapshot->units.size());
        std::int64_t lineNumber = 0;
        for (std::size_t i = 0; i < end; ++i) {
            lineNumber += snapshot->units[i] == u'\n' ? 1 : 0;
        }
        return lineNumber;
    }

    std::optional<TextRange> range(std::int64_t lineNumber) const override {
        const auto snapshot = readText();
        if (!snapshot || lineNumber < 0) {
            return std::nullopt;
        }
        std::int64_t current = 0;
        std::int64_t start = 0;
        const auto size = static_cast<std::int64_t>(snapshot->units.size());
        for (std::int64_t i = 0; i <= size; ++i) {
            if (i == size || snapshot->units[static_cast<std::size_t>(i)] == u'\n') {
                if (current == lineNumber) {
                    return TextRange{start, i - start};
                }
                ++current;
                start = i + 1;
            }
        }
        return std::nullopt;
    }

    AccessibilityErrorCode roleReadError() const override {
        ErrorSlot error;
        (void)atspi_accessible_get_role(accessible(), error.out());
        if (error.failed()) {
            const auto message = error.message();
            const bool gone = message.find("UnknownObject") != std::string::npos ||
                              message.find("ServiceUnknown") != std::string::npos ||
                              message.find("NameHasNoOwner") != std::string::npos ||
                              message.find("not exist") != std::string::npos;
            return gone ? kAXErrorInvalidUIElement : kAXErrorCannotComplete;
        }
        return statesOf(accessible()).has(ATSPI_STATE_DEFUNCT) ? kAXErrorInvalidUIElement : kAXErrorSuccess;
    }

    Expected<AccessibilityElementRef, AccessibilityErrorCode> focusedUIElement() const override {
        if (!isApplication_) {
            return makeUnexpected(kAXErrorAttributeUnsupported);
        }
        const auto focused = impl_->focusedIn(accessible());
        return focused ? wrap(focused) : AccessibilityElementRef{};
    }

    bool isExpanded() const override { return statesOf(accessible()).has(ATSPI_STATE_EXPANDED); }

    std::vector<AccessibilityElementRef> ownedElements() const override {
        std::vector<AccessibilityElementRef> owned;
        ErrorSlot error;
        GArray *relations = atspi_accessible_get_relation_set(accessible(), error.out());
        if (!relations) {
            return owned;
        }
        for (guint i = 0; i < relations->len; ++i) {
            auto *relation = g_array_index(relations, AtspiRelation *, i);
            if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_CONTROLLER_FOR) {
                for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t) {
                    if (GRef<AtspiAccessible> target(atspi_relation_get_target(relation, t)); target) {
                        owned.push_back(wrap(target));
                    }
                }
            }
            g_object_unref(relation);
        }
        g_array_free(relations, TRUE);
        return owned;
    }

    // Text edits for insertion: offsets arrive in UTF-16 units and go out in the toolkit's unit. Qt takes
    // an insert's length in UTF-16 units and pads or cuts the text to it (garbage otherwise), GTK takes
    // bytes. Password fields are never edited.
    AccessibilityErrorCode setSelectedTextRange(TextRange range) override {
        const auto snapshot = readText();
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible()));
        if (!snapshot || !text || range.location < 0 || range.length < 0) {
            return kAXErrorFailure;
        }
        const auto start = static_cast<gint>(snapshot->toNative(range.location));
        const auto end = static_cast<gint>(snapshot->toNative(range.location + range.length));
        ErrorSlot error;
        gboolean done = FALSE;
        if (start == end) {
            done = atspi_text_set_caret_offset(text.get(), start, error.out());
        } else if (atspi_text_get_n_selections(text.get(), error.out()) > 0 && !error.failed()) {
            done = atspi_text_set_selection(text.get(), 0, start, end, error.out());
        } else {
            // GTK refuses to set a selection where none exists; adding one works.
            done = atspi_text_add_selection(text.get(), start, end, error.out());
        }
        return done && !error.failed() ? kAXErrorSuccess : kAXErrorFailure;
    }

    AccessibilityErrorCode insertText(std::int64_t location, std::string_view inserted) override {
        const auto snapshot = readText();
        const GRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible()));
        if (!snapshot || !editable || location < 0 || !isValidUtf8(inserted)) {
            return kAXErrorFailure;
        }
        // The toolkit's name is a property of the application object only.
        ErrorSlot error;
        const GRef<AtspiAccessible> application(atspi_accessible_get_application(accessible(), error.out()));
        if (!application) {
            return kAXErrorFailure;
        }
        const auto toolkit = takeString(atspi_accessible_get_toolkit_name(application.get(), error.out()));
        const bool qt = toolkit && toolkit->starts_with("Qt");
        const auto length = qt ? utf16Length(inserted) : inserted.size();
        const std::string owned(inserted);
        const auto done = atspi_editable_text_insert_text(editable.get(), static_cast<gint>(snapshot->toNative(location)),
                                                          owned.c_str(), static_cast<gint>(length), error.out());
        return done && !error.failed() ? kAXErrorSuccess : kAXErrorFailure;
    }

    AccessibilityErrorCode deleteText(TextRange range) override {
        const auto snapshot = readText();
        const GRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible()));
        if (!snapshot || !editable || range.location < 0 || range.length < 0) {
            return kAXErrorFailure;
        }
        ErrorSlot error;
        const auto done = atspi_editable_text_delete_text(
            editable.get(), static_cast<gint>(snapshot->toNative(range.location)),
            static_cast<gint>(snapshot->toNative(range.location + range.length)), error.out());
        return done && !error.failed() ? kAXErrorSuccess : kAXErrorFailure;
    }

protected:
    std::vector<AccessibilityElementRef> readChildren(std::int64_t limit) const override {
        std::vector<AccessibilityElementRef> children;
        ErrorSlot error;
        const auto count = atspi_accessible_get_child_count(accessible(), error.out());
        if (error.failed() || count <= 0) {
            return children;
        }
        // One at a time up to the limit: a hostile application may claim any count.
        const auto wanted = std::min<std::int64_t>(count, limit);
        for (std::int64_t i = 0; i < wanted; ++i) {
            GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(accessible(), static_cast<gint>(i), error.out()));
            if (error.failed() || !child) {
                return {};
            }
            children.push_back(wrap(child));
        }
        return children;
    }

private:
    static std::optional<std::string> nonEmpty(std::optional<std::string> text) {
        return text && !text->empty() ? text : std::nullopt;
    }

    static std::optional<ScreenRect> takeRect(AtspiRect *rect) {
        if (!rect) {
            return std::nullopt;
        }
        const ScreenRect out{static_cast<double>(rect->x), static_cast<double>(rect->y),
                             static_cast<double>(rect->width), static_cast<double>(rect->height)};
        g_free(rect);
        return out;
    }

    [[nodiscard]] AccessibilityElementRef wrap(const GRef<AtspiAccessible> &accessible) const {
        return std::make_shared<AtspiElement>(impl_, accessible, false);
    }

    [[nodiscard]] bool isSecure() const {
        ErrorSlot error;
        return atspi_accessible_get_role(accessible(), error.out()) == ATSPI_ROLE_PASSWORD_TEXT && !error.failed();
    }

    [[nodiscard]] std::optional<std::string> objectAttribute(const char *key) const {
        ErrorSlot error;
        GHashTable *attributes = atspi_accessible_get_attributes(accessible(), error.out());
        if (!attributes) {
            return std::nullopt;
        }
        std::optional<std::string> value;
        if (const auto *found = static_cast<const gchar *>(g_hash_table_lookup(attributes, key)); found) {
            value = std::string(found);
        }
        g_hash_table_unref(attributes);
        return value;
    }

    // The element's text and its unit; password fields never answer.
    [[nodiscard]] std::optional<TextSnapshot> readText() const {
        if (isSecure()) {
            return std::nullopt;
        }
        const GRef<AtspiText> text(atspi_accessible_get_text_iface(accessible()));
        if (!text) {
            return std::nullopt;
        }
        ErrorSlot error;
        const auto count = atspi_text_get_character_count(text.get(), error.out());
        if (error.failed() || count < 0 || count > kMaximumTextLength) {
            return std::nullopt;
        }
        auto content = takeString(atspi_text_get_text(text.get(), 0, -1, error.out()));
        if (error.failed() || !content || !isValidUtf8(*content)) {
            return std::nullopt;
        }
        TextSnapshot snapshot;
        snapshot.text = std::move(*content);
        snapshot.units = toUtf16(snapshot.text);
        snapshot.points = codePoints(snapshot.text);
        snapshot.nativeCount = count;
        const auto known = impl_->unitByBus.find(bus_);
        if (snapshot.units.size() != snapshot.points.size()) {
            // Text beyond the basic plane tells the unit apart.
            if (count == static_cast<gint>(snapshot.points.size())) {
                snapshot.unit = Impl::Unit::codePoints;
                impl_->unitByBus[bus_] = snapshot.unit;
            } else if (count == static_cast<gint>(snapshot.units.size())) {
                snapshot.unit = Impl::Unit::utf16;
                impl_->unitByBus[bus_] = snapshot.unit;
            } else if (known != impl_->unitByBus.end()) {
                snapshot.unit = known->second;
            }
        } else if (known != impl_->unitByBus.end()) {
            snapshot.unit = known->second;
        }
        return snapshot;
    }

    std::shared_ptr<Impl> impl_;
    GRef<AtspiAccessible> accessible_;
    bool isApplication_;
    std::string bus_;
    std::string path_;
};

class Observation final : public AccessibilityObservationToken {
public:
    Observation(std::weak_ptr<Impl> impl, std::uint64_t id) : impl_(std::move(impl)), id_(id) {}
    ~Observation() override {
        if (const auto impl = impl_.lock()) {
            std::erase_if(impl->registrations, [this](const Impl::Registration &r) { return r.id == id_; });
        }
    }

private:
    std::weak_ptr<Impl> impl_;
    std::uint64_t id_;
};

} // namespace

GRef<AtspiAccessible> AtspiAccessibility::Impl::focusedIn(AtspiAccessible *application) {
    const auto bus = busName(application);
    if (const auto cached = focusCache.find(bus); cached != focusCache.end()) {
        if (statesOf(cached->second.get()).has(ATSPI_STATE_FOCUSED)) {
            return cached->second;
        }
        focusCache.erase(cached);
    }
    // Nothing known: a bounded breadth-first walk for the focused element.
    const auto deadline = std::chrono::steady_clock::now() + kWalkBudget;
    setTimeout(kWalkReadTimeout);
    g_object_ref(application);
    std::deque<GRef<AtspiAccessible>> queue{GRef<AtspiAccessible>(application)};
    int visited = 0;
    GRef<AtspiAccessible> found;
    while (!queue.empty() && visited < kWalkLimit && std::chrono::steady_clock::now() < deadline) {
        auto node = std::move(queue.front());
        queue.pop_front();
        ++visited;
        const auto states = statesOf(node.get());
        if (node.get() != application && states.has(ATSPI_STATE_FOCUSED)) {
            found = node;
            break;
        }
        // Lists and tables that manage their descendants may hold thousands of rows.
        if (states.has(ATSPI_STATE_MANAGES_DESCENDANTS) || (node.get() != application && !states.has(ATSPI_STATE_SHOWING))) {
            continue;
        }
        ErrorSlot error;
        const auto count = atspi_accessible_get_child_count(node.get(), error.out());
        for (gint i = 0; !error.failed() && i < count && visited + static_cast<int>(queue.size()) < kWalkLimit; ++i) {
            GRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node.get(), i, error.out()));
            if (child) {
                queue.push_back(std::move(child));
            }
        }
    }
    setTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultMessagingTimeout));
    if (found) {
        focusCache[bus] = found;
    }
    return found;
}

AtspiAccessibility::AtspiAccessibility() : impl_(std::make_shared<Impl>()) {
    const int status = atspi_init();
    impl_->available = status == 0 || status == 1;
    if (!impl_->available) {
        return;
    }
    setTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultMessagingTimeout));
    impl_->listener = atspi_event_listener_new(&Impl::onEvent, impl_.get(), nullptr);
    for (const char *type : {"object:state-changed:focused", "object:text-caret-moved", "object:text-selection-changed"}) {
        ErrorSlot error;
        atspi_event_listener_register(impl_->listener, type, error.out());
    }
}

AtspiAccessibility::~AtspiAccessibility() {
    if (impl_->listener) {
        for (const char *type : {"object:state-changed:focused", "object:text-caret-moved", "object:text-selection-changed"}) {
            ErrorSlot error;
            atspi_event_listener_deregister(impl_->listener, type, error.out());
        }
        g_object_unref(impl_->listener);
    }
}

bool AtspiAccessibility::isAvailable() const { return impl_->available; }

AccessibilityElementRef AtspiAccessibility::applicationElement(std::int32_t processIdentifier) {
    if (!impl_->available || processIdentifier <= 0) {
        return nullptr;
    }
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return nullptr;
    }
    ErrorSlot error;
    const auto count = std::min(atspi_accessible_get_child_count(desktop.get(), error.out()), kMaximumApplications);
    for (gint i = 0; !error.failed() && i < count; ++i) {
        GRef<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
        if (application && impl_->processOf(application.get()) == processIdentifier) {
            return std::make_shared<AtspiElement>(impl_, application, true);
        }
    }
    return nullptr;
}

AccessibilityElementRef AtspiAccessibility::focusedElement(std::int32_t processIdentifier) {
    const auto application = applicationElement(processIdentifier);
    if (!application) {
        return nullptr;
    }
    const auto focused = application->focusedUIElement();
    return focused ? *focused : nullptr;
}

Expected<std::unique_ptr<AccessibilityObservationToken>, AccessibilityErrorCode>
AtspiAccessibility::observe(std::int32_t /*processIdentifier*/, const AccessibilityElementRef &element,
                            std::string_view notification, NotificationCallback callback) {
    const auto *atspiElement = dynamic_cast<const AtspiElement *>(element.get());
    if (!impl_->available || !atspiElement) {
        return makeUnexpected(kAXErrorInvalidUIElement);
    }
    const bool focusChanges = notification == kAXFocusedUIElementChangedNotification;
    if (!focusChanges && notification != kAXSelectedTextChangedNotification) {
        return makeUnexpected(kAXErrorNotImplemented);
    }
    const auto id = ++impl_->nextRegistration;
    impl_->registrations.push_back(
        {id, atspiElement->bus(), focusChanges ? std::string() : atspiElement->path(), focusChanges, std::move(callback)});
    return std::unique_ptr<AccessibilityObservationToken>(std::make_unique<Observation>(impl_, id));
}

void AtspiAccessibility::processPendingEvents() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

} // namespace tavlo
