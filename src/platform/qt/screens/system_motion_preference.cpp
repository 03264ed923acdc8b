#include "platform/qt/screens/system_motion_preference.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <gio/gio.h>

namespace tavlo {

namespace {

const char *const kSchema = "org.gnome.desktop.interface";
const char *const kKey = "enable-animations";

[[nodiscard]] QString kdeGlobalsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kdeglobals");
}

// The GSettings object for the schema, or null where the schema or its key is not installed:
// `g_settings_new` aborts the process on a missing schema.
GSettings *openInterfaceSettings() {
    auto *source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return nullptr;
    }
    auto *schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (schema == nullptr) {
        return nullptr;
    }
    const bool hasKey = g_settings_schema_has_key(schema, kKey) != 0;
    g_settings_schema_unref(schema);
    return hasKey ? g_settings_new(kSchema) : nullptr;
}

} // namespace

// The GSettings object and its change handler; both go with it.
struct SystemMotionPreference::Gnome {
    GSettings *settings = nullptr;
    gulong handler = 0;
    bool enableAnimations = true;

    ~Gnome() {
        if (settings != nullptr) {
            if (handler != 0) {
                g_signal_handler_disconnect(settings, handler);
            }
            g_object_unref(settings);
        }
    }
};

SystemMotionPreference::SystemMotionPreference(QObject *parent) : QObject(parent) {
    std::weak_ptr<bool> alive = alive_;
    auto *receiver = QCoreApplication::instance();
    QThreadPool::globalInstance()->start([alive, receiver, self = this] {
        // The first use loads the settings backend (dconf opens its database): kept off the GUI
        // thread. The object that follows changes is made on the main thread afterwards, so its
        // signals arrive in the main loop.
        auto *settings = openInterfaceSettings();
        const bool found = settings != nullptr;
        const bool enableAnimations = !found || g_settings_get_boolean(settings, kKey) != 0;
        if (settings != nullptr) {
            g_object_unref(settings);
        }
        if (receiver == nullptr) {
            return;
        }
        // Handed to the application object, which outlives every preference; the weak token says
        // whether this one is still there.
        QMetaObject::invokeMethod(
            receiver,
            [alive, self, found, enableAnimations] {
                if (!alive.expired()) {
                    auto gnome = std::make_unique<Gnome>();
                    gnome->settings = found ? g_settings_new(kSchema) : nullptr;
                    // Read again: the value may have changed since the worker's reading.
                    gnome->enableAnimations =
                        gnome->settings != nullptr
                            ? g_settings_get_boolean(gnome->settings, kKey) != 0
                            : enableAnimations;
                    self->adoptGnome(std::move(gnome));
                }
            },
            Qt::QueuedConnection);
    });
    readKde();
    watcher_ = new QFileSystemWatcher(this);
    if (QFileInfo::exists(kdeGlobalsPath())) {
        watcher_->addPath(kdeGlobalsPath());
    }
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
        readKde();
        // Editors replace the file: watch the new one.
        if (!watcher_->files().contains(path) && QFileInfo::exists(path)) {
            watcher_->addPath(path);
        }
    });
}

SystemMotionPreference::~SystemMotionPreference() = default;

void SystemMotionPreference::adoptGnome(std::unique_ptr<Gnome> gnome) {
    gnome_ = std::move(gnome);
    hasReadGnome_ = true;
    if (gnome_->settings != nullptr) {
        // Change signals come through the default main context, which Qt's event loop runs.
        gnome_->handler = g_signal_connect(
            gnome_->settings, "changed::enable-animations",
            G_CALLBACK(+[](GSettings *settings, const gchar *key, gpointer data) {
                auto *self = static_cast<SystemMotionPreference *>(data);
                self->setValues(gnomeValueReducesMotion(g_settings_get_boolean(settings, key) != 0),
                                self->kdeReduces_);
            }),
            this);
    }
    setValues(gnomeValueReducesMotion(gnome_->enableAnimations), kdeReduces_);
}

void SystemMotionPreference::readKde() {
    const QSettings settings(kdeGlobalsPath(), QSettings::IniFormat);
    const auto factor = settings.value(QStringLiteral("KDE/AnimationDurationFactor"));
    auto reduces = false;
    if (factor.isValid()) {
        bool ok = false;
        const auto value = factor.toString().toDouble(&ok);
        reduces = ok && value == 0;
    }
    setValues(gnomeReduces_, reduces);
}

void SystemMotionPreference::setValues(bool gnome, bool kde) {
    const auto before = reducesMotion();
    gnomeReduces_ = gnome;
    kdeReduces_ = kde;
    if (before != reducesMotion()) {
        changed_.notify(reducesMotion());
    }
}

} // namespace tavlo
