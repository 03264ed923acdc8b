#pragma once

#include <functional>
#include <string>
#include <vector>

#include <atspi/atspi.h>
#include <sys/types.h>

namespace tavlo::e2e {

// Finds elements of one running program on the accessibility bus, as a screen reader does, and
// works their actions. The walk is bounded, so a huge or cyclic tree cannot hang a test.
class AtspiTreeSearch {
public:
    static constexpr int kMaxDepth = 40;
    static constexpr int kMaxNodes = 20000;

    // The first element of the program `pid` whose name passes `matches`; null when none. The
    // caller owns the reference (g_object_unref).
    static AtspiAccessible *
    find(pid_t pid, const std::function<bool(const std::string &name, AtspiRole role)> &matches) {
        return inApplicationOf(pid, [&](AtspiAccessible *application) {
            int budget = kMaxNodes;
            return walk(application, 0, budget, matches);
        });
    }

    // The program's top-level window so named (a child of its application, never an element inside
    // a window that carries the same name); null when it has none. Names are read afresh: a window
    // can be known to the bus before its title is. The caller owns the reference.
    static AtspiAccessible *findWindow(pid_t pid, const std::string &title) {
        return inApplicationOf(pid, [&](AtspiAccessible *application) {
            atspi_accessible_clear_cache(application);
            AtspiAccessible *found = nullptr;
            const gint windows = atspi_accessible_get_child_count(application, nullptr);
            for (gint w = 0; w < windows && found == nullptr; ++w) {
                AtspiAccessible *window =
                    atspi_accessible_get_child_at_index(application, w, nullptr);
                if (window == nullptr) {
                    continue;
                }
                gchar *name = atspi_accessible_get_name(window, nullptr);
                if (name != nullptr && title == name) {
                    found = static_cast<AtspiAccessible *>(g_object_ref(window));
                }
                g_free(name);
                g_object_unref(window);
            }
            return found;
        });
    }

    // Runs the first of `names` ("Press", "Toggle") that the element offers; false when it
    // offers none of them.
    static bool doAction(AtspiAccessible *element, std::initializer_list<std::string> names) {
        AtspiAction *action = atspi_accessible_get_action_iface(element);
        if (action == nullptr) {
            return false;
        }
        const gint count = atspi_action_get_n_actions(action, nullptr);
        bool done = false;
        for (const auto &wanted : names) {
            for (gint i = 0; i < count && !done; ++i) {
                gchar *name = atspi_action_get_action_name(action, i, nullptr);
                const bool matches = name != nullptr && wanted == name;
                g_free(name);
                if (matches) {
                    done = atspi_action_do_action(action, i, nullptr);
                }
            }
            if (done) {
                break;
            }
        }
        g_object_unref(action);
        return done;
    }

    // Whether the element is in `state` now: the cached states are dropped first, so a change the
    // program made since the last look is seen.
    static bool hasState(AtspiAccessible *element, AtspiStateType state) {
        atspi_accessible_clear_cache(element);
        AtspiStateSet *states = atspi_accessible_get_state_set(element);
        if (states == nullptr) {
            return false;
        }
        const bool found = atspi_state_set_contains(states, state);
        g_object_unref(states);
        return found;
    }

    // The element's whole text, as a screen reader reads it; empty when it offers no text.
    static std::string text(AtspiAccessible *element) {
        AtspiText *text = atspi_accessible_get_text_iface(element);
        if (text == nullptr) {
            return {};
        }
        gchar *contents = atspi_text_get_text(text, 0, -1, nullptr);
        std::string result = contents != nullptr ? contents : "";
        g_free(contents);
        g_object_unref(text);
        return result;
    }

    // Every element of the program `pid`, its application first, in the order of a screen reader's
    // walk; below an element for which `descend` is false only that element itself is taken. The
    // caller owns the references (g_object_unref each).
    static std::vector<AtspiAccessible *>
    elements(pid_t pid, const std::function<bool(AtspiRole)> &descend) {
        std::vector<AtspiAccessible *> found;
        (void)inApplicationOf(pid, [&](AtspiAccessible *application) -> AtspiAccessible * {
            int budget = kMaxNodes;
            collect(application, 0, budget, descend, found);
            return nullptr;
        });
        return found;
    }

    // Asks the element over the bus, past libatspi's cache, for its child at `index`, as any client
    // may; answers whether the program replied (no such child is a reply too).
    static bool askChildAt(AtspiAccessible *element, int index) {
        const AtspiObject *object = ATSPI_OBJECT(element);
        if (object->app == nullptr || object->app->bus == nullptr) {
            return false;
        }
        DBusMessage *call =
            dbus_message_new_method_call(object->app->bus_name, object->path,
                                         "org.a11y.atspi.Accessible", "GetChildAtIndex");
        if (call == nullptr) {
            return false;
        }
        dbus_int32_t wanted = index;
        dbus_message_append_args(call, DBUS_TYPE_INT32, &wanted, DBUS_TYPE_INVALID);
        DBusError error;
        dbus_error_init(&error);
        DBusMessage *reply =
            dbus_connection_send_with_reply_and_block(object->app->bus, call, 5000, &error);
        dbus_message_unref(call);
        dbus_error_free(&error);
        if (reply == nullptr) {
            return false;
        }
        dbus_message_unref(reply);
        return true;
    }

private:
    static void collect(AtspiAccessible *node, int depth, int &budget,
                        const std::function<bool(AtspiRole)> &descend,
                        std::vector<AtspiAccessible *> &found) {
        if (--budget < 0 || depth > kMaxDepth) {
            return;
        }
        found.push_back(static_cast<AtspiAccessible *>(g_object_ref(node)));
        if (!descend(atspi_accessible_get_role(node, nullptr))) {
            return;
        }
        const gint count = atspi_accessible_get_child_count(node, nullptr);
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (child != nullptr) {
                collect(child, depth + 1, budget, descend, found);
                g_object_unref(child);
            }
        }
    }

    // What `search` finds in the desktop's application of process `pid`; null when it is not there
    // or nothing was found.
    static AtspiAccessible *
    inApplicationOf(pid_t pid,
                    const std::function<AtspiAccessible *(AtspiAccessible *application)> &search) {
        AtspiAccessible *desktop = atspi_get_desktop(0);
        if (desktop == nullptr) {
            return nullptr;
        }
        AtspiAccessible *found = nullptr;
        const gint count = atspi_accessible_get_child_count(desktop, nullptr);
        for (gint i = 0; i < count && found == nullptr; ++i) {
            AtspiAccessible *application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (application == nullptr) {
                continue;
            }
            if (static_cast<pid_t>(atspi_accessible_get_process_id(application, nullptr)) == pid) {
                found = search(application);
            }
            g_object_unref(application);
        }
        g_object_unref(desktop);
        return found;
    }

    static AtspiAccessible *
    walk(AtspiAccessible *node, int depth, int &budget,
         const std::function<bool(const std::string &, AtspiRole)> &matches) {
        if (--budget < 0 || depth > kMaxDepth) {
            return nullptr;
        }
        gchar *name = atspi_accessible_get_name(node, nullptr);
        const std::string text = name != nullptr ? name : "";
        g_free(name);
        if (matches(text, atspi_accessible_get_role(node, nullptr))) {
            return static_cast<AtspiAccessible *>(g_object_ref(node));
        }
        const gint count = atspi_accessible_get_child_count(node, nullptr);
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (child == nullptr) {
                continue;
            }
            AtspiAccessible *found = walk(child, depth + 1, budget, matches);
            g_object_unref(child);
            if (found != nullptr) {
                return found;
            }
        }
        return nullptr;
    }
};

} // namespace tavlo::e2e
