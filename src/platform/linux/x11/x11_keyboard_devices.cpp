/*
 * Reads which keys are down, per group of slave keyboards or on the core keyboard, and which keys
 * act as modifiers. Key codes come back as sets, so callers can subtract one answer from another,
 * as the hook does to find keys only the core keyboard still holds. Devices from
 * openSlaveKeyboards() belong to the caller until closeSlaveKeyboards().
 */
#include "platform/linux/x11/x11_keyboard_devices.h"

#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tavlo::x11 {

SlaveKeyboards openSlaveKeyboards(Display *display) {
    SlaveKeyboards keyboards;
    int count = 0;
    XIDeviceInfo *info = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; info != nullptr && i < count; ++i) {
        // A slave keyboard grabbed on its own (the keyboard hook holds the user's keys so) shows as
        // floating while the grab lasts.
        const bool floatingKeyboard =
            info[i].use == XIFloatingSlave &&
            std::any_of(info[i].classes, info[i].classes + info[i].num_classes,
                        [](const XIAnyClassInfo *cls) { return cls->type == XIKeyClass; });
        if (info[i].use != XISlaveKeyboard && !floatingKeyboard) {
            continue;
        }
        // A device that cannot be opened is left out of both lists.
        if (XDevice *device = XOpenDevice(display, static_cast<XID>(info[i].deviceid))) {
            (std::strstr(info[i].name, "XTEST") == nullptr ? keyboards.physical : keyboards.xtest)
                .push_back(device);
        }
    }
    if (info != nullptr) {
        XIFreeDeviceInfo(info);
    }
    return keyboards;
}

void closeSlaveKeyboards(Display *display, SlaveKeyboards &keyboards) {
    for (auto *list : {&keyboards.physical, &keyboards.xtest}) {
        for (XDevice *device : *list) {
            XCloseDevice(display, device);
        }
        // Leaves no closed device behind, so closing the same lists again does nothing.
        list->clear();
    }
}

std::set<::KeyCode> keysDownOn(Display *display, const std::vector<XDevice *> &devices) {
    std::set<::KeyCode> down;
    for (XDevice *device : devices) {
        XDeviceState *state = XQueryDeviceState(display, device);
        // A device that gives no state adds no keys; the others still count.
        if (state == nullptr) {
            continue;
        }
        auto *cls = state->data;
        for (int c = 0; c < state->num_classes; ++c) {
            if (cls->c_class == KeyClass) {
                const auto *keys = reinterpret_cast<XKeyState *>(cls);
                for (int code = 0; code < keys->num_keys && code < 256; ++code) {
                    // One bit per key code, lowest bit first: code 38 is bit 6 of byte 4.
                    if (keys->keys[code / 8] & (1 << (code % 8))) {
                        down.insert(static_cast<::KeyCode>(code));
                    }
                }
            }
            // Class records differ in size and lie back to back, so the step is the record's own
            // length in bytes, not the size of XInputClass.
            cls = reinterpret_cast<XInputClass *>(reinterpret_cast<char *>(cls) + cls->length);
        }
        XFreeDeviceState(state);
    }
    return down;
}

std::set<::KeyCode> keysDownOnCoreKeyboard(Display *display) {
    // 32 bytes hold one bit for each of the 256 key codes, the size XQueryKeymap fills.
    std::array<char, 32> bits{};
    XQueryKeymap(display, bits.data());
    std::set<::KeyCode> down;
    for (int code = 0; code < 256; ++code) {
        if ((bits[static_cast<std::size_t>(code / 8)] & (1 << (code % 8))) != 0) {
            down.insert(static_cast<::KeyCode>(code));
        }
    }
    return down;
}

std::set<::KeyCode> modifierKeys(Display *display, unsigned int skipped) {
    std::set<::KeyCode> codes;
    XModifierKeymap *map = XGetModifierMapping(display);
    if (map == nullptr) {
        return codes;
    }
    // The map is eight rows of max_keypermod entries. With 4 per row, entry 9 falls in row 2,
    // Control, and is passed over when skipped contains 1 << 2, which is ControlMask.
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        // The rows go in the order of the core modifiers' bits: Shift, Lock, Control, Mod1..Mod5.
        if ((skipped & (1u << (i / map->max_keypermod))) != 0) {
            continue;
        }
        // Zero marks an unused slot. A key bound to two modifiers is still returned when only one
        // of them is skipped.
        if (map->modifiermap[i] != 0) {
            codes.insert(map->modifiermap[i]);
        }
    }
    XFreeModifiermap(map);
    return codes;
}

} // namespace tavlo::x11
